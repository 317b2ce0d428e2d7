#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/url.hpp"
#include "base/version.hpp"
#include "store/sqlite.hpp"

namespace copperleaf {

/// For the server's answer, and for the cached form too.
constexpr std::size_t max_policy_bytes = 16'384;

Version running_version();

/// A version as servers write it, with or without one leading "v".
Result<Version> parse_server_version(std::string_view text);

/// Which versions of the program a server accepts uploads from, and offers. The texts are as the
/// server wrote them; in a policy that this module hands out, both parse.
struct ClientPolicy {
    std::string minimum_version;
    std::optional<std::string> latest_version;

    bool accepts(const Version& version) const;
};

Result<void> from_json(const json::value& value, ClientPolicy& policy);

/// Asks without the token, and without naming the program.
Result<ClientPolicy> fetch_client_policy(const Url& server);

/// A policy with the address it came from: the form that is kept, as JSON text, in memory and in the store.
struct CachedPolicy {
    std::string base;
    ClientPolicy policy;

    std::string text() const;
};

/// The policy in a cached text, unless that is unreadable or belongs to another server.
std::optional<ClientPolicy> cached_policy_for(const std::optional<std::string>& text, const Url& server);

Result<std::optional<std::string>> read_cached_policy_text(Connection& db);
Result<std::optional<std::string>> read_cached_policy_text(const fs::path& db_path);

/// Stores the policy only if its server is still the configured one.
Result<void> store_policy_cache(const fs::path& db_path, const CachedPolicy& cached);

}  // namespace copperleaf
