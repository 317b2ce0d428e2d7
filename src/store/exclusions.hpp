#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/time.hpp"
#include "store/sqlite.hpp"

// An exclusion belongs to a fingerprint, so it covers every prompt of that text in that project.
// Codex titles a session after what was typed in it; a session that holds an excluded prompt is
// therefore private for good, and its title is never sent.

namespace copperleaf {

/// The user's own decision, which keywords never override. Ids that name no prompt change nothing.
Result<void> set_prompts_excluded(Connection& db, std::span<const std::string> ids, bool excluded, Time now);

/// Makes every session private that holds an excluded prompt.
Result<void> mark_private_sessions(Connection& db);

/// Makes every session private whose title was taken from a prompt that was withdrawn, since its next
/// upload would publish that text again. The connection's scope tables must be filled.
Result<void> mark_sessions_titled_after_withdrawals(Connection& db, Time now);

Result<bool> is_excluded(Connection& db, std::string_view fingerprint);

Result<bool> is_keyword_session(Connection& db, std::string_view session_id);

}  // namespace copperleaf
