#pragma once

#include <memory>

#include "platform/linux/quit_action.hpp"
#include "platform/window.hpp"

namespace copperleaf {

/// A GTK window around a WebKit view. `settings` and `quit` must outlive it.
std::unique_ptr<Window> create_webkit_window(const WindowSettings& settings, WindowHandlers handlers,
                                             const QuitAction& quit);

}  // namespace copperleaf
