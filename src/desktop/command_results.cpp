#include "desktop/command_results.hpp"

namespace copperleaf {
namespace {

json::value extend(json::value object, const json::object& more) {
    object.get_object().insert(more.begin(), more.end());
    return object;
}

}  // namespace

json::value to_json(const DiscoveredConversation& conversation) {
    return json::object{
        {"session_id", conversation.session_id},
        {"title", conversation.title},
        {"project", conversation.project},
        {"updated_at", conversation.updated_at},
    };
}

json::value to_json(const ScanSummary& summary) {
    return json::object{
        {"files", summary.files},
        {"added", summary.added},
        {"sanitized", summary.sanitized},
        {"skipped", summary.skipped},
        {"warnings", to_json(summary.warnings)},
    };
}

json::value to_json(const PromptItem& item) {
    return json::object{
        {"id", item.id},
        {"fingerprint", item.fingerprint},
        {"project", item.project},
        {"project_name", item.project_name},
        {"tracking_kind", item.tracking_kind},
        {"session_id", item.session_id},
        {"session_title", item.session_title},
        {"timestamp", item.timestamp},
        {"preview", item.preview},
        {"status", item.status},
        {"chars", item.chars},
    };
}

json::value to_json(const PromptPage& page) {
    const json::object summary{
        {"withdrawn", page.summary.withdrawn}, {"pending", page.summary.pending},
        {"excluded", page.summary.excluded},   {"uploaded", page.summary.uploaded},
        {"duplicate", page.summary.duplicate}, {"uncertain", page.summary.uncertain},
    };
    return json::object{
        {"items", to_json(page.items)},       {"total", page.total}, {"page", page.page},
        {"page_size", PromptPage::page_size}, {"summary", summary},
    };
}

json::value to_json(const PromptDetail& detail) {
    return extend(to_json(detail.item), {{"content", detail.content}});
}

json::value to_json(const PromptDetailPage& page) {
    return extend(to_json(page.detail),
                  {{"page", page.page}, {"page_size", PromptDetailPage::page_size}, {"total_pages", page.total_pages}});
}

json::value to_json(const RuntimeStatus& status) {
    return json::object{
        {"busy", status.busy},
        {"last_scan", to_json(status.last_scan)},
        {"next_upload", to_json(status.next_upload)},
        {"message", status.message},
    };
}

json::value to_json(const UploadRun& run) {
    return json::object{
        {"id", run.id},       {"started_at", run.started_at}, {"status", run.status},
        {"count", run.count}, {"message", run.message},       {"document_url", run.document_url},
    };
}

json::value to_json(const ServerCheck& check) {
    // A check that falls short in either respect fails the command instead.
    return json::object{
        {"available", true},
        {"authenticated", true},
        {"message", check.message},
        {"executable", check.server_url},
    };
}

}  // namespace copperleaf
