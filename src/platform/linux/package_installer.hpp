#pragma once

#include <utility>

#include "base/files.hpp"
#include "platform/installer.hpp"

namespace copperleaf {

/// Installs a `.tar.gz` that holds the executable `copperleaf`. That one entry is written beside the
/// program and, if the system can load it, renamed over it, so the path always holds a program that starts.
/// No name, link or mode in the archive is ever acted on.
class PackageInstaller final : public Installer {
public:
    explicit PackageInstaller(fs::path program) : program_(std::move(program)) {}

    Result<void> install(std::string_view package) override;

private:
    fs::path program_;
};

}  // namespace copperleaf
