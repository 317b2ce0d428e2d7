#pragma once

#include <functional>
#include <set>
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

Result<bool> is_excluded(Connection& db, std::string_view fingerprint);

/// Whether the session is private, be it through a keyword or the user's own decision.
Result<bool> is_keyword_session(Connection& db, std::string_view session_id);

// Excluded or withdrawn, in a window or not. The connection's scope tables must be filled.

/// Of a prompt that need not be stored, by its id or by any fingerprint that it may have.
Result<bool> is_kept_back(Connection& db, std::string_view id, const std::set<std::string>& fingerprints);

Result<void> for_each_kept_back_text(
    Connection& db, const std::function<Result<void>(std::string_view project, std::string_view content)>& visit);

}  // namespace copperleaf
