#pragma once

#include "base/files.hpp"
#include "base/time.hpp"

namespace copperleaf {

/// The storage half of start-up: makes the data folder and its database the user's alone, brings
/// them up to date, and returns the database's path. It needs no keyring.
Result<fs::path> prepare_storage(const fs::path& data_folder, Time now);

}  // namespace copperleaf
