#include "store/config_storage.hpp"

#include "store/database.hpp"
#include "store/meta.hpp"
#include "store/targets.hpp"

namespace copperleaf {
namespace {

/// The binding key of the saved token, or the empty text once that was removed.
constexpr std::string_view saved_binding_key = "token_binding";

/// Fits no token.
constexpr auto unknown_binding = "unknown";

/// What the database says of the configuration.
struct Stored {
    AppConfig record;  ///< as it is written; the earliest versions kept the token in it
    std::string binding;

    /// Earlier versions wrote down no binding, and the one that a server confirmed last stands in.
    bool is_presumed = false;

    /// Where no server has confirmed any, all that is known is that there is a token.
    bool takes_any_token() const { return is_presumed && binding == unknown_binding; }

    Result<std::string> binding_with(std::string token) const {
        return binding_key({.server_url = record.server_url, .collector_token = std::move(token)});
    }

    AppConfig config(std::string token = {}) const {
        auto config = record;
        config.collector_token = std::move(token);
        config.saved_binding = binding;
        config.token_configured = has_token(config);
        return config;
    }
};

Result<Stored> read_stored(Connection& db) {
    TRY_ASSIGN(auto snapshot, db.savepoint("read_config"));
    TRY_ASSIGN(const auto text, meta_get(db, meta_key::config));
    TRY_ASSIGN(const auto saved, meta_get(db, saved_binding_key));
    TRY_ASSIGN(const auto confirmed, meta_get(db, meta_key::server_binding));
    TRY(snapshot.commit());

    // No record reads as an empty one, which takes every default.
    TRY_ASSIGN(auto record, or_message(parse_json_as<AppConfig>(text.value_or("{}")), "本地配置格式无效"));
    if (!record.collector_token.empty()) {
        auto binding = binding_key(record).value_or(unknown_binding);
        return Stored{std::move(record), std::move(binding)};
    }
    auto binding = saved.value_or(confirmed.value_or(record.token_configured ? unknown_binding : ""));
    return Stored{std::move(record), std::move(binding), !saved};
}

/// Empty when the token is lost. A desktop without a keyring needs none until a token is saved.
Result<std::string> read_token(const Stored& stored, CredentialStore& credentials) {
    if (!stored.record.collector_token.empty() || stored.binding.empty()) {
        return stored.record.collector_token;
    }
    TRY_ASSIGN(const auto token, credentials.read());
    return token && (stored.takes_any_token() || stored.binding_with(*token) == stored.binding) ? *token : "";
}

Result<void> write_record(Connection& db, const AppConfig& record) {
    return meta_set(db, meta_key::config, json::serialize(to_json(record)));
}

Result<void> write_record_and_binding(Connection& db, AppConfig config) {
    config.saved_binding.clear();
    TRY_ASSIGN(const auto binding, config.collector_token.empty() ? Result<std::string>("") : binding_key(config));
    TRY_ASSIGN(auto transaction, db.begin());
    TRY(write_record(db, without_token(std::move(config))));
    TRY(meta_set(db, saved_binding_key, binding));
    return transaction.commit();
}

Result<void> put_token(CredentialStore& credentials, const std::string& token) {
    return token.empty() ? credentials.remove() : credentials.write(token);
}

}  // namespace

Result<AppConfig> load_config_without_token(Connection& db) {
    return read_stored(db).map([](const Stored& stored) { return stored.config(); });
}

Result<AppConfig> load_config(Connection& db, CredentialStore& credentials) {
    TRY_ASSIGN(const auto stored, read_stored(db));
    TRY_ASSIGN(auto token, read_token(stored, credentials));
    auto config = stored.config(std::move(token));
    if (!stored.record.collector_token.empty()) {
        TRY(write_config(db, credentials, config));
    } else if (stored.is_presumed && !config.collector_token.empty()) {
        TRY(write_record_and_binding(db, config));
    }
    return config;
}

Result<void> write_config(Connection& db, CredentialStore& credentials, const AppConfig& config) {
    const auto stored = read_stored(db);  // a damaged record is written over
    if (config.collector_token.empty() && stored && stored->binding.empty()) {
        return write_record_and_binding(db, config);
    }
    const auto old_token = credentials.read().map([](const auto& entry) { return entry.value_or(""); });
    if (old_token == config.collector_token) {
        return write_record_and_binding(db, config);
    }
    if (stored && stored->takes_any_token()) {  // as it would the new one, after a crash
        const auto binding = old_token && !old_token->empty() ? stored->binding_with(*old_token) : stored->binding;
        TRY(meta_set(db, saved_binding_key, binding.value_or(unknown_binding)));
    }
    auto written =
        put_token(credentials, config.collector_token).and_then([&] { return write_record_and_binding(db, config); });
    if (!written && old_token) {
        ignore_failure(put_token(credentials, *old_token));  // even a write that timed out may have gone through
    }
    return written;
}

Result<void> write_config_keeping_token(Connection& db, AppConfig config) {
    TRY_ASSIGN(const auto stored, read_stored(db));
    config.collector_token = stored.record.collector_token;
    config.token_configured = stored.record.token_configured;
    return write_record(db, config);
}

Result<AppConfig> read_config_at(const fs::path& db_path, CredentialStore& credentials) {
    TRY_ASSIGN(auto db, open_database(db_path));
    TRY_ASSIGN(const auto stored, read_stored(db));
    auto config = without_token(stored.config());
    if (const auto token = read_token(stored, credentials)) {
        config.token_configured = !token->empty();
    }
    return config;
}

}  // namespace copperleaf
