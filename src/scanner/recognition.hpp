#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.hpp"
#include "scanner/cursor.hpp"
#include "scanner_json/record.hpp"

namespace copperleaf {

/// One prompt that the user typed, ready to be stored.
struct PromptValues {
    std::string id;           ///< names this one occurrence
    std::string fingerprint;  ///< names its text within its project
    std::string project;      ///< the folder, or "conversation:" and the session id where there is none
    std::string session_id;
    std::string session_title;
    std::string content;  ///< cleaned, but with its own line ends and white space
    std::string source;   ///< "event" or "response": Codex may record a prompt as both
    Time time;
};

/// When the prompt in a record was typed. None for a time that can't be read.
std::optional<Time> prompt_time(const Record& record);

/// The start of a prompt's text, for lists.
std::string_view preview_of(std::string_view content);

// Both identities are compared with those of earlier scans and with the server's: they can never change.

/// The same for texts that differ only in their line ends or the white space around them.
std::string prompt_fingerprint(std::string_view project, std::string_view content);

/// `prompt_fingerprint` of each of `beginnings(content, count)`.
std::vector<std::string> beginning_fingerprints(std::string_view project, std::string_view content, std::size_t count);

/// The id of a prompt to which Codex gave none.
std::string record_id_from_text(const PromptValues& prompt, std::string_view timestamp);

/// The prompt in a record, or none for a record that isn't one to keep: of another kind, replayed,
/// before `cutoff`, empty, or the assistant's own context. No cutoff means an untracked session.
Result<std::optional<PromptValues>> recognise_prompt(const Record& record, const SessionLine& line,
                                                     const FileContext& session, std::optional<Time> cutoff);

}  // namespace copperleaf
