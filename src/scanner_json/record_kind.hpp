#pragma once

#include <string_view>

#include "scanner_json/session_line.hpp"

namespace copperleaf {

/// The records that the scanner has a use for. One without a payload is `other`, whatever its type.
enum class RecordKind {
    other,
    session_meta,     ///< the header, before any other line but blank ones: whose session this is
    turn_context,     ///< the working folder from here on
    event_prompt,     ///< a user's message as an event
    response_prompt,  ///< a user's message as the model received it
};

/// Checks that the line is one JSON object, and reads just enough to tell its kind.
Result<RecordKind> read_record_kind(const SessionLine& line);

/// A shortcut past the bulk of a session, its tool calls and answers, several times as fast.
/// True only where `read_record_kind` would say `other`; false decides nothing.
bool is_plainly_other(std::string_view line);

}  // namespace copperleaf
