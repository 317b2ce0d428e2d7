#pragma once

#include <filesystem>
#include <memory>

#include "base/result.hpp"
#include "platform/platform.hpp"
#include "platform/tray.hpp"

namespace copperleaf {

/// A StatusNotifierItem. The panel reads the icon from a file, which is written into `icon_folder`.
Result<std::unique_ptr<Tray>> create_indicator_tray(const AppIdentity& identity,
                                                    const std::filesystem::path& icon_folder, TraySettings settings);

}  // namespace copperleaf
