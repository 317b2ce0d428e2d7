#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scanner_json/record_kind.hpp"

// A session file has one JSON record to a line. Only the members that a record's kind needs are
// read and have their types checked; the rest is skipped, whatever it holds.

namespace copperleaf {

/// What started a session.
struct SessionSource {
    std::string text;
    bool names_subagent = false;
};

/// Whose one element of a message's content is: typed text, something else of the user's such as an
/// image, or context that the assistant added.
enum class ContentKind { user_text, user_other, foreign };

struct MessageMetadata {
    std::optional<double> create_time;  ///< seconds since 1970
    std::optional<std::vector<ContentKind>> content_item_kinds;
};

struct Payload {
    std::string id;  ///< of the session, or of the message
    std::string cwd;

    // Of a session.
    std::string title;
    SessionSource source;
    std::string thread_source;
    std::optional<std::string> agent_path;

    // Of a prompt.
    MessageMetadata metadata;
};

struct Record {
    RecordKind kind = RecordKind::other;
    std::string timestamp;
    bool replayed = false;  ///< by any of the three flags that Codex has had for it
    Payload payload;
};

/// Leaves out a prompt's text, which may be large and is rarely wanted. A blank line holds no record,
/// and reads as one of kind `other`.
Result<Record> parse_session_record(const SessionLine& line);

/// Reads the line of a prompt record again for what the user typed. None if the record's content
/// kinds say that the user typed none of it.
Result<std::optional<std::string>> extract_prompt_text(const SessionLine& line, const Record& record);

}  // namespace copperleaf
