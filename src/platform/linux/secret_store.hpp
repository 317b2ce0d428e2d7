#pragma once

#include <filesystem>
#include <memory>

#include "platform/credential_store.hpp"
#include "platform/platform.hpp"

namespace copperleaf {

/// The Secret Service entry of one application and data folder. The folder is known by its
/// canonical path, so every way of writing it leads to the same entry.
std::unique_ptr<CredentialStore> create_secret_store(const AppIdentity& identity, std::filesystem::path data_folder);

}  // namespace copperleaf
