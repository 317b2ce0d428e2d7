#pragma once

#include <optional>

#include "base/url.hpp"
#include "base/version.hpp"
#include "store/sqlite.hpp"

// Which release was installed last from each server. It outlives the restart that should have brought that
// release in, so that the program which then runs can tell whether it did.

namespace copperleaf {

/// None also when what is stored is no version.
Result<std::optional<Version>> read_installed_release(Connection& db, const Url& server);

/// None forgets it.
Result<void> write_installed_release(Connection& db, const Url& server, const std::optional<Version>& version);

}  // namespace copperleaf
