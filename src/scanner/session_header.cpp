#include "scanner/session_header.hpp"

#include "base/text.hpp"
#include "config/normalize.hpp"

namespace copperleaf {

bool is_interactive_source(std::string_view source) {
    return source.find("subagent") == std::string_view::npos && source != "exec" && source != "review" &&
           source != "compact";
}

bool is_automated_session(std::string_view source, std::string_view thread_source, std::string_view agent_path) {
    return !is_interactive_source(source) || thread_source == "subagent" || agent_path.starts_with("/root/");
}

std::optional<SessionHeader> read_session_header(const Record& record, const SessionHint& hint) {
    if (record.kind != RecordKind::session_meta) {
        return std::nullopt;
    }
    const auto& payload = record.payload;
    return SessionHeader{
        .session_id = payload.id.empty() ? hint.session_id : payload.id,
        .project = normalize_path(payload.cwd),
        .title = std::string(truncate_chars(hint.title.empty() ? payload.title : hint.title, max_title_chars)),
        .excluded = hint.excluded || payload.source.names_subagent ||
                    is_automated_session(payload.source.text, payload.thread_source, payload.agent_path.value_or("")),
    };
}

}  // namespace copperleaf
