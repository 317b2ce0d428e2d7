#pragma once

#include "base/files.hpp"

namespace copperleaf {

/// Fails if this system couldn't start `successor` in the place of `program`. The successor isn't run: the
/// dynamic loader is asked, as `ldd -r` does, whether it finds every library, version and symbol.
///
/// A file that is neither an ELF executable nor a script can't be judged, since the kernel may have been
/// taught its format. It passes unless it would replace an ELF executable.
Result<void> check_loadable(const fs::path& successor, const fs::path& program);

}  // namespace copperleaf
