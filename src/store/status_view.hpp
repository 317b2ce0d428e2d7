#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/time.hpp"
#include "config/app_config.hpp"
#include "store/sqlite.hpp"

// A prompt's status is never stored. An operation fills its connection's scope tables from the
// configuration, and then selects from `visible`: the tracked prompts, each with its status.

namespace copperleaf {

/// Fills `active_target`, `withdrawn_fingerprints`, `allowed_projects` and `allowed_conversations`. Until
/// a server has confirmed the token, the active identity is one that has no receipts.
Result<void> prepare_scope_tables(Connection& db, const AppConfig& config, Time now);

/// A statement that runs `select` on the view `visible`. Its ?1 is the current time in milliseconds:
/// prompts stamped later are left out.
std::string with_status_view(std::string_view select);

/// A row of `visible`. The status is the first that applies of "withdrawn", "excluded", "uncertain",
/// "duplicate", "uploaded" and "pending".
struct PromptItem {
    std::string id;
    std::string fingerprint;
    std::string project;
    std::string project_name;
    std::string tracking_kind;
    std::string session_id;
    std::string session_title;
    std::string timestamp;
    std::string preview;
    std::string status;
    std::uint64_t chars = 0;
};

/// Like `with_status_view`, for rows that `read_prompt_row` reads: `clauses` follows "FROM visible".
std::string select_prompt_rows(std::string_view clauses);
Result<PromptItem> read_prompt_row(const Row& row);

/// The whole text of a prompt, which the view leaves out.
Result<std::string> read_prompt_content(Connection& db, std::string_view id);

}  // namespace copperleaf
