#pragma once

#include <string>
#include <vector>

#include "desktop/app.hpp"

namespace copperleaf {

/// Prepares the folder that `COPPERLEAF_DATA_DIR` names, or else the platform's.
Result<Storage> setup_storage(Platform& platform);

/// Puts the application to work: login start, update check, tray, window and schedule. After a
/// failure some of that may be running, and the process must end.
Result<void> setup_app(App& app, const std::vector<std::string>& command_line);

}  // namespace copperleaf
