#pragma once

#include <memory>

#include "desktop/app.hpp"

namespace copperleaf {

/// The tray icon with its menu: open, scan, upload and quit.
Result<std::unique_ptr<Tray>> build_tray(App& app);

}  // namespace copperleaf
