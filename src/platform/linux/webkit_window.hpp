#pragma once

#include <memory>

#include "platform/window.hpp"

namespace copperleaf {

/// A GTK window around a WebKit view. `settings` must outlive it.
std::unique_ptr<Window> create_webkit_window(const WindowSettings& settings, WindowHandlers handlers);

}  // namespace copperleaf
