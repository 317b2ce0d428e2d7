#pragma once

#include <optional>

#include "scanner/recognition.hpp"

namespace copperleaf {

/// The first prompt of a session file, tracked or not, which is what Codex titles the session after.
/// None if the file is gone or can't be read that far.
std::optional<PromptValues> read_opening_prompt(const fs::path& path, const std::string& session_id);

}  // namespace copperleaf
