#include "scanner/recognition.hpp"

#include <cmath>

#include "base/digest.hpp"
#include "base/text.hpp"
#include "scanner/cleaning.hpp"

namespace copperleaf {
namespace {

std::optional<std::string_view> clean_prompt_text(std::string_view text, const Record& record) {
    // Content kinds say reliably what was typed, even when it looks like injected context.
    const bool vouched_for = record.kind == RecordKind::response_prompt && record.payload.metadata.content_item_kinds;
    const auto cleaned = strip_all_browser_context(text);
    if (!cleaned || is_blank(*cleaned) || (!vouched_for && is_injected_context(*cleaned))) {
        return std::nullopt;
    }
    return cleaned;
}

}  // namespace

std::optional<Time> prompt_time(const Record& record) {
    constexpr double end_of_year_9999 = 253'402'300'799;
    const auto seconds = record.payload.metadata.create_time;
    if (!seconds) {
        return parse_rfc3339(record.timestamp);
    }
    if (*seconds >= 0 && *seconds < end_of_year_9999) {
        return time_from_epoch_ms(std::llround(*seconds * 1000));
    }
    return std::nullopt;
}

std::string_view preview_of(std::string_view content) {
    constexpr std::size_t preview_chars = 240;
    return truncate_chars(content, preview_chars);
}

std::string prompt_fingerprint(std::string_view project, std::string_view content) {
    return fingerprint_of({project, trim(normalize_newlines(content))});
}

std::vector<std::string> beginning_fingerprints(std::string_view project, std::string_view content, std::size_t count) {
    // The beginnings of a text with plain line ends are trimmed already.
    const auto normalized = normalize_newlines(content);
    return fingerprints_of_growing(project, beginnings(normalized, count));
}

std::string record_id_from_text(const PromptValues& prompt, std::string_view timestamp) {
    return fingerprint_of(
        {prompt.project, prompt.session_id, timestamp, prompt.source, normalize_newlines(prompt.content)});
}

Result<std::optional<PromptValues>> recognise_prompt(const Record& record, const SessionLine& line,
                                                     const FileContext& session, std::optional<Time> cutoff) {
    const bool is_event = record.kind == RecordKind::event_prompt;
    if (!cutoff || record.replayed || !(is_event || record.kind == RecordKind::response_prompt)) {
        return std::nullopt;
    }
    const auto time = prompt_time(record);
    if (!time || *time < *cutoff) {
        return std::nullopt;
    }
    TRY_ASSIGN(const auto text, extract_prompt_text(line, record));
    const auto content = text ? clean_prompt_text(*text, record) : std::nullopt;
    if (!content) {
        return std::nullopt;
    }

    PromptValues prompt{
        .project = session.cwd.empty() ? "conversation:" + session.session_id : session.cwd,
        .session_id = session.session_id,
        .session_title = session.title.empty() ? session.session_id : session.title,
        .content = std::string(*content),
        .source = is_event ? "event" : "response",
        .time = *time,
    };
    prompt.fingerprint = prompt_fingerprint(prompt.project, prompt.content);
    prompt.id = record.payload.id.empty() ? record_id_from_text(prompt, now_rfc3339(*time))
                                          : fingerprint_of({prompt.project, prompt.session_id, record.payload.id});
    return prompt;
}

}  // namespace copperleaf
