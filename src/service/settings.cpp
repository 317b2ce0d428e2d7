/*
 * Reads, validates and stores the configuration for the settings page. Saving is nested:
 * `save_config_blocking` deals with the keyring dialog and the login item, then hands over to
 * `update_config`, which takes the busy flag and writes. Both ask `keeps_token` whether the stored
 * token survives the edit, and each does so against a store that it opened itself.
 */
#include "service/settings.hpp"

#include "config/normalize.hpp"
#include "config/validation.hpp"
#include "scanner/keywords.hpp"
#include "store/config_storage.hpp"
#include "store/windows.hpp"

namespace copperleaf {
namespace {

/// Whether the saved token, if there is one, goes on under the edited configuration.
Result<bool> keeps_token(const AppConfig& stored, const AppConfig& edited) {
    if (!edited.collector_token.empty() || !has_token(stored)) {
        return false;
    }
    // Both addresses are normalised first, so two spellings with the same normal form count as one
    // server and the token stays.
    TRY_ASSIGN(const auto new_server, normalize_server_url(edited.server_url));
    TRY_ASSIGN(const auto old_server, normalize_server_url(stored.server_url));
    return new_server == old_server;
}

void set_saved_message(Service& service) {
    service.set_status_message("设置已保存；配置完成后自动增量同步");
}

}  // namespace

Result<AppConfig> get_config_blocking(const Service& service) {
    return read_config_at(service.db_path(), service.credentials());
}

Result<std::vector<DiscoveredProject>> discover_projects_blocking(const Service& service) {
    TRY_ASSIGN(const auto store, service.open_store());
    return discover_projects(store.config.codex_home);
}

Result<std::vector<DiscoveredConversation>> discover_conversations_blocking(const Service& service) {
    TRY_ASSIGN(const auto store, service.open_store());
    return discover_conversations(store.config.codex_home);
}

Result<AppConfig> update_config(Service& service, AppConfig config) {
    // Held until the return, so no other holder of the flag can write between reading the stored
    // configuration and replacing it.
    TRY_ASSIGN(const auto busy, service.try_begin_busy());
    TRY_ASSIGN(auto store, service.open_store());
    auto& [db, stored] = store;
    TRY_ASSIGN(const bool kept, keeps_token(stored, config));
    if (!kept && config.collector_token.empty()) {
        // `store` was opened without the token, so this reads again through the credential store
        // to learn whether a token is really there. If that read fails, the save ends before
        // anything is written.
        TRY_ASSIGN(const auto shown, get_config_blocking(service));
        if (shown.token_configured) {  // only a token that is lost is left behind
            return fail("更换服务端网址后，请重新填写本人的采集密钥；旧设置未更改");
        }
    }
    // The binding goes with the token: it is carried over or cleared here, whatever the caller put
    // in the field.
    config.saved_binding = kept ? stored.saved_binding : "";
    // Comes before the first write, so a rejected configuration leaves the stored one as it was.
    TRY(validate_config(config));
    TRY(kept ? write_config_keeping_token(db, config) : write_config(db, service.credentials(), config));
    TRY(apply_keyword_exclusions(db, config.excluded_keywords, service.now()));
    TRY(save_collection_windows(db, config, service.now()));

    service.request_sync();
    set_saved_message(service);
    // When the old token is kept, `config` has an empty one, so the result is read back from
    // storage; otherwise the token in hand is stripped.
    return kept ? get_config_blocking(service) : without_token(std::move(config));
}

Result<AppConfig> save_config_blocking(Service& service, LoginItem& login_item, AppConfig config) {
    TRY_ASSIGN(const auto store, service.open_store());
    TRY_ASSIGN(const bool kept, keeps_token(store.config, config));
    const bool entered = !config.collector_token.empty();
    if (entered) {
        // Comes before the login item is touched and before `update_config` takes the busy flag,
        // so a cancelled dialog changes nothing.
        TRY(service.unlock_keyring(KeyringUse::write));
    }
    // For example, an enabled rule with an empty token field and an unchanged server gives true
    // through `kept`, while the same edit with a new server address gives false.
    const bool wanted = has_enabled_rule(config) && (entered || kept);
    const auto registered = login_item.is_registered();
    if (!registered) {
        return fail("无法读取开机启动状态：{}", registered.error().message);
    }
    if (*registered == wanted) {
        return update_config(service, std::move(config));
    }

    if (const auto changed = login_item.set_registered(wanted); !changed) {
        return fail("无法修改开机启动：{}", changed.error().message);
    }
    auto saved = update_config(service, std::move(config));
    if (!saved) {
        // Puts back the state read above. A failure to do so is dropped, so the caller gets the
        // error of the save itself.
        ignore_failure(login_item.set_registered(*registered));
    }
    return saved;
}

Result<void> set_auto_install_updates(Service& service, bool enabled) {
    // Taken before the read, because the whole configuration is written back and would otherwise
    // undo an edit saved in between.
    TRY_ASSIGN(const auto busy, service.try_begin_busy());
    TRY_ASSIGN(auto store, service.open_store());
    store.config.auto_install_updates = enabled;
    return write_config_keeping_token(store.db, store.config);
}

}  // namespace copperleaf
