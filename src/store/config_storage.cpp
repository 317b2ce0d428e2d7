#include "store/config_storage.hpp"

#include "store/database.hpp"
#include "store/meta.hpp"

namespace copperleaf {
namespace {

Result<AppConfig> read_record(Connection& db) {
    TRY_ASSIGN(const auto text, meta_get(db, meta_key::config));
    if (!text) {
        return default_config();
    }
    return or_message(parse_json_as<AppConfig>(*text), "本地配置格式无效");
}

/// A desktop without a keyring can do everything but upload, as long as no token was ever saved.
Result<std::string> read_token(CredentialStore& credentials, bool was_saved) {
    const auto token = credentials.read();
    if (token) {
        return token->value_or("");
    }
    return was_saved ? Result<std::string>(Failure(token.error())) : "";
}

Result<void> put_token(CredentialStore& credentials, const std::string& token) {
    return token.empty() ? credentials.remove() : credentials.write(token);
}

/// Should the old token not go back, none at all is safer than the new one.
void restore_token(CredentialStore& credentials, const std::string& token) {
    if (!put_token(credentials, token)) {
        ignore_failure(credentials.remove());
    }
}

}  // namespace

Result<AppConfig> load_config(Connection& db, CredentialStore& credentials) {
    TRY_ASSIGN(auto config, read_record(db));
    if (config.collector_token.empty()) {
        TRY_ASSIGN(config.collector_token, read_token(credentials, config.token_configured));
    } else {
        TRY(write_config(db, credentials, config));  // earlier versions kept the token in the record
    }
    return config;
}

Result<AppConfig> load_config_without_token(Connection& db) {
    TRY_ASSIGN(auto config, read_record(db));
    config.collector_token.clear();
    return config;
}

Result<void> write_config(Connection& db, CredentialStore& credentials, const AppConfig& config) {
    const auto previous = read_record(db);
    TRY_ASSIGN(const auto previous_token, read_token(credentials, !previous || previous->token_configured));

    TRY_ASSIGN(auto transaction, db.begin());
    TRY(meta_set(db, meta_key::config, json::serialize(to_json(without_token(config)))));
    if (config.collector_token == previous_token) {
        return transaction.commit();
    }
    TRY(put_token(credentials, config.collector_token));
    auto committed = transaction.commit();
    if (!committed) {
        restore_token(credentials, previous_token);
    }
    return committed;
}

Result<AppConfig> read_config_at(const fs::path& db_path, CredentialStore& credentials) {
    TRY_ASSIGN(auto db, open_database(db_path));
    return load_config(db, credentials).map(without_token);
}

}  // namespace copperleaf
