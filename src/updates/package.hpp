#pragma once

#include <optional>
#include <string_view>

#include "base/files.hpp"
#include "platform/installer.hpp"
#include "updates/feed.hpp"

namespace copperleaf {

/// A verified package that waits in the system's temporary folder. Discarding it deletes the file.
using StagedPackage = TemporaryFile;

/// A release on its way from the check to the installation.
struct HeldUpdate {
    Release release;
    Url server;  ///< where it was found
    std::optional<StagedPackage> package;
};

/// Succeeds only if the key has signed these bytes as this very version, so an old package can't be
/// passed off as a new one. `public_key` is a minisign public-key file, as it is or in base64.
Result<void> verify_package(std::string_view bytes, const Release& release, std::string_view public_key);

Result<StagedPackage> stage_update_package(std::string_view bytes);

/// Verifies the staged package once more, and installs the very bytes that passed. The update is
/// spent either way, and its file is gone before the caller restarts the program.
Result<void> install_staged_update(HeldUpdate update, std::string_view public_key, Installer& installer);

}  // namespace copperleaf
