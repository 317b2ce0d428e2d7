#include "updates/stored_settings.hpp"

#include "base/digest.hpp"
#include "config/normalize.hpp"
#include "store/config_storage.hpp"
#include "store/database.hpp"
#include "store/meta.hpp"

namespace copperleaf {
namespace {

std::string update_day_key(const Url& server) {
    return "desktop_update_day:" + sha256_hex(server.text());
}

}  // namespace

Result<AppConfig> stored_config(const Service& service) {
    TRY_ASSIGN(auto db, open_database(service.db_path()));
    return load_config_without_token(db);
}

Result<Url> configured_server(const Service& service) {
    TRY_ASSIGN(const auto config, stored_config(service));
    return normalize_server_url(config.server_url);
}

Result<void> mark_update_day(const Service& service, const Url& server) {
    TRY_ASSIGN(auto db, open_database(service.db_path()));
    return meta_set(db, update_day_key(server), local_date(service.now()));
}

Result<bool> was_checked_today(const Service& service, const Url& server) {
    TRY_ASSIGN(auto db, open_database(service.db_path()));
    TRY_ASSIGN(const auto day, meta_get(db, update_day_key(server)));
    return day == local_date(service.now());
}

}  // namespace copperleaf
