#pragma once

#include <optional>

#include "base/url.hpp"
#include "base/version.hpp"
#include "store/sqlite.hpp"

// Which release was installed last from each server, and by which version. It outlives the restart that
// should have brought that release in, so that the program which then runs can tell whether it did.

namespace copperleaf {

struct InstalledRelease {
    Version version;
    Version by;  ///< the version that ran when it was installed
};

/// None also when what is stored can't be read.
Result<std::optional<InstalledRelease>> read_installed_release(Connection& db, const Url& server);

/// None forgets it.
Result<void> write_installed_release(Connection& db, const Url& server, const std::optional<InstalledRelease>& release);

}  // namespace copperleaf
