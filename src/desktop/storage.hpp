#pragma once

#include "base/files.hpp"
#include "platform/credential_store.hpp"

namespace copperleaf {

fs::path database_path(const fs::path& data_folder);

/// The storage half of start-up: makes the data folder and its database the user's alone, brings
/// them up to date, and returns the database's path.
Result<fs::path> prepare_storage(const fs::path& data_folder, CredentialStore& credentials, Time now);

}  // namespace copperleaf
