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

Result<std::optional<InstalledRelease>> read_installed_release(Connection& db, const Url& server) {
    TRY_ASSIGN(const auto text, meta_get(db, key_of(server)));
    const auto value = text.value_or("");
    const auto space = value.find(' ');
    if (space == std::string::npos) {
        return std::nullopt;
    }
    auto version = parse_server_version(value.substr(0, space));
    auto by = parse_server_version(value.substr(space + 1));
    if (!version || !by) {
        return std::nullopt;
    }
    return InstalledRelease{*std::move(version), *std::move(by)};
}

Result<void> write_installed_release(Connection& db, const Url& server,
                                     const std::optional<InstalledRelease>& release) {
    if (release) {
        return meta_set(db, key_of(server), release->version.text() + " " + release->by.text());
    }
    return db.execute("DELETE FROM meta WHERE key=?1", key_of(server));
}

}  // namespace copperleaf
