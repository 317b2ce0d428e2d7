#pragma once

#include <utility>

#include "base/files.hpp"
#include "platform/installer.hpp"

namespace copperleaf {

/// Installs a `.tar.gz` that holds the executable `copperleaf`. That one entry is written beside the
/// program and, if the system can load it, renamed over it, so the path always holds a program that starts.
/// No name, link or mode in the archive is ever acted on.
///
/// The new program has a name of its own until it is in place, and is locked while it is written. So one
/// that has that name and no lock was left by an installation that was cut short.
class PackageInstaller final : public Installer {
public:
    explicit PackageInstaller(fs::path program) : program_(std::move(program)) {}

    Result<void> install(std::string_view package) override;
    void remove_leftovers() override;

private:
    fs::path program_;
};

}  // namespace copperleaf
