#include "desktop/app.hpp"

#include <utility>

namespace copperleaf {

App::App(const AppContext& app_context, Platform& app_platform, Storage app_storage)
    : context(app_context),
      platform(app_platform),
      storage(std::move(app_storage)),
      login_item(platform.create_login_item(background_arg)),
      opener(platform.create_opener()),
      installer(platform.create_installer()),
      service(storage.db_path, *storage.credentials, system_time),
      updates(service, pool, *installer, context.update_public_key, [this] {
          restart_requested = true;
          platform.stop_event_loop();
      }) {}

}  // namespace copperleaf
