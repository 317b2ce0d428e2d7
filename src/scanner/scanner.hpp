#pragma once

#include "base/time.hpp"
#include "config/app_config.hpp"
#include "scanner/scan_summary.hpp"
#include "store/sqlite.hpp"

namespace copperleaf {

/// Brings the store up to date with the Codex folder: reads what is new in every session file,
/// applies the exclusion keywords and prunes. After a failure, the files read before it stay stored.
Result<ScanSummary> scan_codex(Connection& db, const AppConfig& config, Time now);

}  // namespace copperleaf
