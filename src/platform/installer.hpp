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

    /// Removes what installations that were cut short, by a logout or a kill, left behind. It touches nothing
    /// that an installation under way is using, nor anything that this installer didn't make.
    virtual void remove_leftovers() = 0;
};

}  // namespace copperleaf
