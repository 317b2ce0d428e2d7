#pragma once

#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace copperleaf {

/// The whole life of the process: starts the application, runs its event loop, and exits without
/// waiting for work under way. `command_line` begins with the program's path.
[[noreturn]] void run(StartPlatform start_platform, const std::vector<std::string>& command_line);

}  // namespace copperleaf
