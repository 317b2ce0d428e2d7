#pragma once

#include "base/time.hpp"
#include "store/sqlite.hpp"

namespace copperleaf {

/// Brings what earlier versions and interrupted runs left behind in line with today's rules. Runs at
/// every start, before anything else uses the database; afterwards a configuration is stored.
Result<void> run_startup_migrations(Connection& db, Time now);

}  // namespace copperleaf
