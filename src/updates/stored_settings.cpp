#include "updates/stored_settings.hpp"

#include "config/normalize.hpp"
#include "store/config_storage.hpp"
#include "store/database.hpp"

namespace copperleaf {

Result<AppConfig> stored_config(const Service& service) {
    TRY_ASSIGN(auto db, open_database(service.db_path()));
    return load_config_without_token(db);
}

Result<Url> configured_server(const Service& service) {
    TRY_ASSIGN(const auto config, stored_config(service));
    return normalize_server_url(config.server_url);
}

}  // namespace copperleaf
