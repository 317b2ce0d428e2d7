#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scanner_json/record.hpp"

namespace copperleaf {

/// Where titles are cut.
constexpr std::size_t max_title_chars = 300;

/// What Codex's index says of a session. Empty for a file that the index doesn't name.
struct SessionHint {
    std::string session_id;
    std::string title;
    bool excluded = false;
};

struct SessionHeader {
    std::string session_id;
    std::string project;  ///< normalised; may be empty
    std::string title;
    bool excluded = false;  ///< a program wrote its prompts, so they are never read
};

/// False for what scripts, reviews, compaction and subagents start.
bool is_interactive_source(std::string_view source);

/// Whether any of the marks that Codex has, in its index and its headers, says that no user is typing.
bool is_automated_session(std::string_view source, std::string_view thread_source, std::string_view agent_path);

/// None when the first record of a file is not a session's metadata.
std::optional<SessionHeader> read_session_header(const Record& record, const SessionHint& hint);

}  // namespace copperleaf
