#include "store/config_storage.hpp"

#include "store/database.hpp"
#include "store/meta.hpp"

namespace copperleaf {
namespace {

/// No record reads as an empty one, which takes every default.
Result<std::string> read_record_text(Connection& db) {
    TRY_ASSIGN(const auto text, meta_get(db, meta_key::config));
    return text.value_or("{}");
}

Result<AppConfig> read_record(Connection& db) {
    TRY_ASSIGN(const auto text, read_record_text(db));
    return or_message(parse_json_as<AppConfig>(text), "本地配置格式无效");
}

/// A desktop without a keyring can do everything but upload, as long as no token was ever saved.
Result<std::string> read_token(CredentialStore& credentials, bool was_saved) {
    const auto token = credentials.read();
    if (token) {
        return token->value_or("");
    }
    return was_saved ? Result<std::string>(Failure(token.error())) : "";
}

Result<void> write_record(Connection& db, const AppConfig& config) {
    return meta_set(db, meta_key::config, json::serialize(to_json(without_token(config))));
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
    TRY_ASSIGN(const auto old_record, read_record_text(db));
    const auto previous = parse_json_as<AppConfig>(old_record);  // a damaged one may have had a token
    TRY_ASSIGN(const auto old_token, read_token(credentials, !previous || previous->token_configured));
    if (config.collector_token == old_token) {
        return write_record(db, config);
    }

    // The two stores share no transaction, so the address changes while there is no token at all.
    // Whenever the process dies, it leaves no token beside the address of another server.
    if (!old_token.empty()) {
        TRY(credentials.remove());
    }
    auto written = write_record(db, config);
    if (written && !config.collector_token.empty()) {
        written = credentials.write(config.collector_token);
        if (!written) {
            ignore_failure(credentials.remove());  // a write that timed out may have gone through
            TRY(meta_set(db, meta_key::config, old_record));
        }
    }
    if (!written && !old_token.empty()) {
        ignore_failure(credentials.write(old_token));
    }
    return written;
}

Result<AppConfig> read_config_at(const fs::path& db_path, CredentialStore& credentials) {
    TRY_ASSIGN(auto db, open_database(db_path));
    return load_config(db, credentials).map(without_token);
}

}  // namespace copperleaf
