#pragma once

#include <string_view>

#include "base/result.hpp"

namespace copperleaf {

/// Replaces the program on disk. Calls come from any thread.
class Installer {
public:
    virtual ~Installer() = default;

    /// Installs a package whose signature the caller has verified. After a failure the program is
    /// as it was.
    virtual Result<void> install(std::string_view package) = 0;
};

}  // namespace copperleaf
