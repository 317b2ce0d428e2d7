#include "desktop/setup.hpp"

#include <algorithm>
#include <utility>

#include "base/environment.hpp"
#include "desktop/events.hpp"
#include "desktop/storage.hpp"
#include "desktop/tray_menu.hpp"
#include "scheduler/schedule.hpp"

namespace copperleaf {
namespace {

bool has_background_arg(const std::vector<std::string>& command_line) {
    return std::ranges::count(command_line, background_arg) > 0;
}

/// Registering anew follows a program that was moved. Only saving the settings ever unregisters.
Result<void> renew_login_item(App& app) {
    TRY_ASSIGN(const auto store, app.service.open_store());
    if (!store.config.auto_upload) {
        return {};
    }
    if (const auto registered = app.login_item->set_registered(true); !registered) {
        app.service.set_status_message(
            fmt::format("本机采集继续运行，但开机启动尚未注册：{}", registered.error().message));
    }
    return {};
}

}  // namespace

Result<Storage> setup_storage(Platform& platform) {
    const fs::path data_folder = environment_variable("COPPERLEAF_DATA_DIR").value_or(platform.app_data_folder());
    TRY_ASSIGN(auto db_path, prepare_storage(data_folder, system_time()));
    return Storage{.db_path = std::move(db_path), .credentials = platform.create_credential_store(data_folder)};
}

Result<void> setup_app(App& app, const std::vector<std::string>& command_line) {
    TRY(renew_login_item(app));
    app.pool.spawn([&app] { app.updates.startup_update_check(); });
    TRY_ASSIGN(app.tray, build_tray(app));
    if (!has_background_arg(command_line)) {
        show_main_window(app);
    }
    return spawn_schedule_thread(app.service, app.updates);
}

}  // namespace copperleaf
