#pragma once

#include <string_view>

#include "base/result.hpp"
#include "platform/platform.hpp"
#include "platform/window.hpp"

namespace copperleaf {

/// The fixed description of the application, all of it compiled into the program.
struct AppContext {
    AppIdentity identity;
    WindowSettings main_window;
    std::string_view update_public_key;
};

/// Fails only if an embedded file of the page is damaged.
Result<AppContext> build_app_context();

}  // namespace copperleaf
