#pragma once

#include <cstdint>

#include "scanner/recognition.hpp"
#include "store/sqlite.hpp"

// A prompt that was stored before the cleaning rules knew its form still holds a browser context
// block. Moving it to its cleaned text gives it a new fingerprint, which inherits its history.

namespace copperleaf {

/// Cleans every stored prompt that needs it, and returns how many did.
Result<std::uint64_t> reclean_stored_prompts(Connection& db, Time now);

/// If the store holds this very prompt in an uncleaned form, cleans that one and returns true.
Result<bool> reclean_earlier_form(Connection& db, const PromptValues& prompt, Time now);

}  // namespace copperleaf
