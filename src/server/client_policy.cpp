#include "server/client_policy.hpp"

#include "base/text.hpp"
#include "config/normalize.hpp"
#include "config/product.hpp"
#include "server/json_answer.hpp"
#include "store/config_storage.hpp"
#include "store/database.hpp"
#include "store/meta.hpp"

namespace copperleaf {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view policy_key = "desktop_update_policy";

Result<void> check_versions(const ClientPolicy& policy) {
    TRY(parse_server_version(policy.minimum_version));
    if (policy.latest_version) {
        TRY(parse_server_version(*policy.latest_version));
    }
    return {};
}

Result<CachedPolicy> parse_cached_policy(std::string_view text) {
    TRY_ASSIGN(const auto value, parse_json(text));
    CachedPolicy cached;
    TRY(read_members(value, {required_member("base", cached.base), required_member("policy", cached.policy)}));
    TRY(check_versions(cached.policy));
    return cached;
}

}  // namespace

Version running_version() {
    return Version::parse(product::version).value();
}

Result<Version> parse_server_version(std::string_view text) {
    constexpr std::size_t max_bytes = 128;
    if (text.size() > max_bytes) {
        return fail("服务端版本字段过长");
    }
    consume_prefix(text, "v");
    auto version = Version::parse(text);
    if (!version) {
        return fail("服务端版本格式无效");
    }
    return *std::move(version);
}

bool ClientPolicy::accepts(const Version& version) const {
    const auto minimum = parse_server_version(minimum_version);
    return minimum && version >= *minimum;
}

Result<void> from_json(const json::value& value, ClientPolicy& policy) {
    return read_members(value, {
                                   required_member("minimum_version", policy.minimum_version),
                                   optional_member("latest_version", policy.latest_version),
                               });
}

Result<ClientPolicy> fetch_client_policy(const Url& server) {
    constexpr CallMessages messages{
        .no_answer = "无法连接更新服务，请检查网络后重试",
        .incomplete = "版本策略读取失败，请稍后重试",
        .too_large = "服务端版本策略过大",
        .invalid = "服务端版本策略格式无效",
    };
    TRY_ASSIGN(auto client, HttpClient::create({.connect_timeout = 8s, .total_timeout = 15s}));
    const HttpRequest request{.url = server.join("api/client-policy"), .max_answer_bytes = max_policy_bytes};
    TRY_ASSIGN(const auto answer, or_message(client.send(request), messages.no_answer));
    if (!answer.succeeded()) {
        return fail("服务端尚未提供有效版本策略，请稍后重试");
    }
    TRY_ASSIGN(auto policy, read_json_answer_as<ClientPolicy>(answer, messages));
    TRY(check_versions(policy));
    return policy;
}

std::string CachedPolicy::text() const {
    const json::object versions{
        {"minimum_version", policy.minimum_version},
        {"latest_version", to_json(policy.latest_version)},
    };
    return json::serialize(json::object{{"base", base}, {"policy", versions}});
}

std::optional<ClientPolicy> cached_policy_for(const std::optional<std::string>& text, const Url& server) {
    const auto cached = parse_cached_policy(text.value_or(""));
    if (!cached || cached->base != server.text()) {
        return std::nullopt;
    }
    return cached->policy;
}

Result<std::optional<std::string>> read_cached_policy_text(Connection& db) {
    return meta_get(db, policy_key);
}

Result<std::optional<std::string>> read_cached_policy_text(const fs::path& db_path) {
    TRY_ASSIGN(auto db, open_database(db_path));
    return read_cached_policy_text(db);
}

Result<void> store_policy_cache(const fs::path& db_path, const CachedPolicy& cached) {
    const auto text = cached.text();
    TRY_ASSIGN(auto db, open_database(db_path));

    // The address is read inside the transaction, so that no save can slip in before the write.
    TRY_ASSIGN(auto transaction, db.begin());
    TRY_ASSIGN(const auto config, load_config_without_token(db));
    TRY_ASSIGN(const auto server, normalize_server_url(config.server_url));
    TRY_ASSIGN(const auto stored, meta_get(db, policy_key));
    if (server.text() == cached.base && text.size() <= max_policy_bytes && stored != text) {
        TRY(meta_set(db, policy_key, text));
    }
    return transaction.commit();
}

}  // namespace copperleaf
