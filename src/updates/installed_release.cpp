#include "updates/installed_release.hpp"

#include "base/digest.hpp"
#include "server/client_policy.hpp"
#include "store/meta.hpp"

namespace copperleaf {
namespace {

std::string key_of(const Url& server) {
    return "desktop_update_installed:" + sha256_hex(server.text());
}

}  // namespace

Result<std::optional<Version>> read_installed_release(Connection& db, const Url& server) {
    TRY_ASSIGN(const auto text, meta_get(db, key_of(server)));
    if (auto version = parse_server_version(text.value_or(""))) {
        return std::optional(*std::move(version));
    }
    return std::nullopt;
}

Result<void> write_installed_release(Connection& db, const Url& server, const std::optional<Version>& version) {
    if (version) {
        return meta_set(db, key_of(server), version->text());
    }
    return db.execute("DELETE FROM meta WHERE key=?1", key_of(server));
}

}  // namespace copperleaf
