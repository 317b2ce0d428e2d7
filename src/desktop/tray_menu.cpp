#include "desktop/tray_menu.hpp"

#include "desktop/events.hpp"
#include "service/scan.hpp"
#include "service/upload.hpp"

namespace copperleaf {
namespace {

enum class TrayCommand { show, scan, upload, quit };

/// Nobody waits for the operation. It reports success in the status message by itself.
template <class T>
void run_tray_action(App& app, Result<T> (*operation)(Service&)) {
    app.pool.spawn([&service = app.service, operation] {
        if (const auto outcome = operation(service); !outcome) {
            service.set_status_message(outcome.error().message);
        }
    });
}

void handle_tray_menu_event(App& app, TrayCommand command) {
    switch (command) {
        case TrayCommand::show:
            show_main_window(app);
            break;
        case TrayCommand::scan:
            run_tray_action(app, scan_exclusive);
            break;
        case TrayCommand::upload:
            run_tray_action(app, upload_exclusive);
            break;
        case TrayCommand::quit:
            app.platform.stop_event_loop();
            break;
    }
}

}  // namespace

Result<std::unique_ptr<Tray>> build_tray(App& app) {
    const auto item = [&app](TrayCommand command, const char* text) {
        return TrayItem{.text = text, .on_chosen = [&app, command] { handle_tray_menu_event(app, command); }};
    };
    return app.platform.create_tray({
        .tooltip = app.context.main_window.title,
        .menu =
            {
                item(TrayCommand::show, "打开 Copperleaf"),
                item(TrayCommand::scan, "扫描提示词"),
                item(TrayCommand::upload, "立即上传"),
                item(TrayCommand::quit, "退出"),
            },
    });
}

}  // namespace copperleaf
