#pragma once

#include <memory>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace copperleaf {

/// The `StartPlatform` of a freedesktop.org desktop: GTK, WebKitGTK, a StatusNotifierItem, the
/// Secret Service and the XDG folders.
Result<std::unique_ptr<Platform>> start_linux_platform(const AppIdentity& identity);

}  // namespace copperleaf
