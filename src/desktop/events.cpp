#include "desktop/events.hpp"

#include <utility>

#include "desktop/commands.hpp"

namespace copperleaf {
namespace {

void handle_window_event(App& app, WindowEvent event) {
    switch (event) {
        case WindowEvent::close_requested:
            app.main_window.reset();
            break;
    }
}

void handle_page_call(App& app, PageCall call) {
    const Backend backend{.service = app.service,
                          .updates = app.updates,
                          .pool = app.pool,
                          .login_item = *app.login_item,
                          .opener = *app.opener};
    invoke_handler(backend, call.command, std::move(call.args), std::move(call.respond));
}

/// The arguments of the second launch don't matter, not even `--background`.
void on_second_instance(App& app) {
    show_main_window(app);
}

}  // namespace

void show_main_window(App& app) {
    if (!app.main_window) {
        WindowHandlers handlers{
            .on_event = [&app](WindowEvent event) { handle_window_event(app, event); },
            .on_call = [&app](PageCall call) { handle_page_call(app, std::move(call)); },
        };
        app.main_window = app.platform.create_window(app.context.main_window, std::move(handlers));
    }
    app.main_window->present();
}

void handle_run_event(App& app, RunEvent event) {
    switch (event) {
        case RunEvent::second_launch:
            on_second_instance(app);
            break;
        case RunEvent::system_exit:
            app.platform.stop_event_loop();
            break;
    }
}

}  // namespace copperleaf
