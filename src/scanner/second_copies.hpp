#pragma once

#include "scanner/recognition.hpp"
#include "store/sqlite.hpp"

// Codex may record a prompt twice within moments: as an event, and as the message to the model. Only
// the message has tags around the pictures that went with it, so the two texts may differ.

namespace copperleaf {

/// Whether the store holds the other copy of this prompt.
Result<bool> is_second_copy(Connection& db, const PromptValues& prompt);

/// Excludes a prompt with pictures whose words the user has excluded.
Result<void> inherit_exclusion_of_typed_text(Connection& db, const PromptValues& prompt);

/// Where both copies of a prompt with pictures are stored, the message takes over the history of the
/// event. The event's row goes, unless a server holds it: the user may yet want to withdraw it.
Result<void> fold_stored_second_copies(Connection& db, Time now);

}  // namespace copperleaf
