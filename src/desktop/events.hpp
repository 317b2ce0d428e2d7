#pragma once

#include "desktop/app.hpp"

// How the application answers the desktop. All of it runs on the main thread and is quick.

namespace copperleaf {

/// Brings the window to the front. One that was closed is created afresh and loads the page anew.
void show_main_window(App& app);

void handle_run_event(App& app, RunEvent event);

}  // namespace copperleaf
