#include "store/targets.hpp"

#include "base/digest.hpp"
#include "config/normalize.hpp"
#include "store/meta.hpp"

namespace copperleaf {
namespace {

/// A window that the identity had already keeps the earlier start, unless the look-back differs.
constexpr auto copy_windows = R"(
    INSERT INTO collection_windows SELECT ?1,kind,rule_key,hours,cutoff_ms FROM collection_windows WHERE target=?2
    ON CONFLICT(target,kind,rule_key) DO UPDATE SET
        cutoff_ms=CASE WHEN hours=excluded.hours THEN min(cutoff_ms,excluded.cutoff_ms) ELSE excluded.cutoff_ms END,
        hours=excluded.hours)";

constexpr auto upsert_identity =
    "INSERT INTO collection_targets VALUES(?1,?2) ON CONFLICT(binding) DO UPDATE SET identity=excluded.identity";

std::string target_of(const AppConfig& config, std::string_view identity_or_binding) {
    return fingerprint_of({normalize_path(config.codex_home), identity_or_binding});
}

}  // namespace

Result<std::string> binding_key(const AppConfig& config) {
    TRY_ASSIGN(const auto server, normalize_server_url(config.server_url));
    if (config.collector_token.empty() && has_token(config)) {
        return config.saved_binding;
    }
    return fingerprint_of({server.text(), config.collector_token});
}

Result<std::string> collection_target(Connection& db, const AppConfig& config) {
    TRY_ASSIGN(const auto binding, binding_key(config));
    TRY_ASSIGN(const auto identity,
               db.query("SELECT identity FROM collection_targets WHERE binding=?1", binding).first<std::string>());
    return target_of(config, identity.value_or(binding));
}

Result<std::optional<std::string>> confirmed_identity(Connection& db, const AppConfig& config) {
    TRY_ASSIGN(const auto binding, binding_key(config));
    TRY_ASSIGN(const auto confirmed, meta_get(db, meta_key::server_binding));
    if (confirmed != binding) {
        return std::nullopt;
    }
    return meta_get(db, meta_key::server_identity);
}

Result<void> bind_target(Connection& db, const AppConfig& config, std::string_view identity) {
    TRY_ASSIGN(const auto binding, binding_key(config));
    const auto unbound_target = target_of(config, binding);

    TRY_ASSIGN(auto transaction, db.begin());
    TRY(db.execute(copy_windows, target_of(config, identity), unbound_target));
    TRY(db.execute("DELETE FROM collection_windows WHERE target=?1", unbound_target));
    TRY(db.execute(upsert_identity, binding, identity));
    TRY(meta_set(db, meta_key::server_identity, identity));
    TRY(meta_set(db, meta_key::server_binding, binding));
    return transaction.commit();
}

}  // namespace copperleaf
