#pragma once

#include "base/time.hpp"
#include "config/app_config.hpp"
#include "store/sqlite.hpp"

namespace copperleaf {

/// Deletes prompts that are over a week old and in no tracking window, fingerprints about which
/// nothing is left to remember, and all but the newest upload runs.
Result<void> prune_store(Connection& db, const AppConfig& config, Time now);

}  // namespace copperleaf
