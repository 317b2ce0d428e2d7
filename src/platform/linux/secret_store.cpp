#include "platform/linux/secret_store.hpp"

#include <atomic>
#include <utility>

#include "base/files.hpp"
#include "platform/linux/secret_service.hpp"

namespace copperleaf {
namespace {

using secrets::no_object;
using secrets::Peer;
using secrets::service_path;
using secrets::Session;
using secrets::text_at;
using secrets::Variant;

/// Where the token is, or else where it would go.
struct Place {
    Peer peer;
    std::string item = no_object;
    std::string keyring = no_object;  ///< the item's, or else the default one
    bool locked = false;

    bool has_item() const { return item != no_object; }
    bool exists() const { return keyring != no_object; }
    bool is_open_wallet() const { return locked && peer.is_open_wallet(keyring); }
    bool needs_user(KeyringUse use) const { return locked || (use == KeyringUse::write && !exists()); }
};

Failure fail_no_keyring() {
    return fail("尚未创建系统密钥环，无法保存采集密钥；请重试并完成创建");
}

/// Runs the prompt at `index` of a reply. Some services want every change confirmed.
Result<void> confirm(const Peer& peer, const Variant& reply, gsize index) {
    TRY_ASSIGN(const bool confirmed, peer.run_prompt(text_at(reply, index)));
    return confirmed ? Result<void>() : fail("系统密钥环的操作已取消");
}

/// Both give the prompt that does the work.
Result<Variant> request_unlocking(const Place& place) {
    const auto& object = place.has_item() ? place.item : place.keyring;
    return place.peer.call(service_path, "Service", "Unlock", g_variant_new_parsed("([%o],)", object.c_str()), "(aoo)");
}

Result<Variant> request_default_keyring(const Place& place) {
    auto* arguments =
        g_variant_new_parsed("({'org.freedesktop.Secret.Collection.Label': <'Default keyring'>}, 'default')");
    return place.peer.call(service_path, "Service", "CreateCollection", arguments, "(oo)");
}

Result<void> ready_for(const Place& place, KeyringUse use) {
    if (place.needs_user(use)) {
        return place.locked ? secrets::fail_locked() : fail_no_keyring();
    }
    return {};
}

Result<Variant> set_secret(const Place& place, GVariant* secret) {
    return place.peer.call(place.item, "Item", "SetSecret", g_variant_new("(@(oayays))", secret), "()");
}

/// With KWallet about one key exchange in a hundred goes wrong, so a keyring that is still open gets further tries.
auto in_session(const Place& place, const auto& transfer) {
    constexpr int max_attempts = 3;
    for (int attempt = 1;; ++attempt) {
        auto result = Session::open(place.peer).and_then(transfer);
        if (result || attempt == max_attempts || place.peer.is_keyring_locked(place.keyring).value_or(true)) {
            return result;
        }
    }
}

class SecretStore final : public CredentialStore {
public:
    SecretStore(AppIdentity identity, fs::path data_folder)
        : identity_(std::move(identity)), data_folder_(std::move(data_folder)) {}

    Result<std::optional<std::string>> read() override {
        TRY_ASSIGN(const auto place, locate_ready_for(KeyringUse::read));
        if (!place.has_item()) {
            return std::nullopt;
        }
        return in_session(place, [&](const Session& session) { return session.get_secret(place.item); });
    }

    Result<void> write(const std::string& token) override {
        TRY_ASSIGN(const auto place, locate_ready_for(KeyringUse::write));
        if (place.has_item()) {
            TRY(in_session(place, [&](const Session& session) { return set_secret(place, session.encode(token)); }));
            return {};
        }
        const auto create = [&](const Session& session) { return create_item(place, session.encode(token)); };
        TRY_ASSIGN(const auto reply, in_session(place, create));
        return confirm(place.peer, reply, 1);
    }

    Result<void> remove() override {
        TRY_ASSIGN(const auto place, locate_ready_for(KeyringUse::read));
        if (!place.has_item()) {
            return {};
        }
        TRY_ASSIGN(const auto reply, place.peer.call(place.item, "Item", "Delete", nullptr, "(o)"));
        return confirm(place.peer, reply, 0);
    }

    Result<bool> is_locked(KeyringUse use) override {
        TRY_ASSIGN(const auto place, locate());
        if (place.is_open_wallet() && may_join_wallet_.exchange(false)) {
            TRY_ASSIGN(const auto joined, ask_for(place, use));
            TRY(joined);
            may_join_wallet_ = true;
            return false;
        }
        return place.needs_user(use);
    }

    Result<Result<void>> unlock(KeyringUse use) override {
        TRY_ASSIGN(const auto place, locate());
        if (!place.needs_user(use)) {
            return Result<void>();
        }
        const bool asks_for_password = !place.is_open_wallet();
        auto answer = ask_for(place, use);
        if (!answer || !*answer) {
            may_join_wallet_ = asks_for_password;
        }
        return answer;
    }

private:
    std::string folder_name() const {
        return canonical_path_text(data_folder_.native()).value_or(path_text(data_folder_));
    }

    /// A floating value.
    GVariant* attributes() const {
        return g_variant_new_parsed("{'application': %s, 'data-folder': %s}", identity_.identifier.c_str(),
                                    folder_name().c_str());
    }

    Result<Variant> create_item(const Place& place, GVariant* secret) const {
        const auto label = fmt::format("{} ({})", identity_.name, folder_name());
        auto* arguments = g_variant_new_parsed(
            "({'org.freedesktop.Secret.Item.Label': <%s>, 'org.freedesktop.Secret.Item.Attributes': <%@a{ss}>},"
            " %@(oayays), true)",
            label.c_str(), attributes(), secret);
        return place.peer.call(place.keyring, "Collection", "CreateItem", arguments, "(oo)");
    }

    Result<Place> locate() const {
        TRY_ASSIGN(auto peer, Peer::find());
        Place place{.peer = std::move(peer)};
        TRY_ASSIGN(const auto found, place.peer.call(service_path, "Service", "SearchItems",
                                                     g_variant_new("(@a{ss})", attributes()), "(aoao)"));
        for (const bool locked : {false, true}) {
            const auto items = secrets::child_at(found, locked ? 1 : 0);
            if (g_variant_n_children(items.get()) > 0) {
                place.item = text_at(items, 0);
                place.keyring = fs::path(place.item).parent_path();
                place.locked = locked;
                return place;
            }
        }
        // Some services hide the entries of a locked keyring, so finding none there proves nothing.
        TRY_ASSIGN(const auto alias,
                   place.peer.call(service_path, "Service", "ReadAlias", g_variant_new("(s)", "default"), "(o)"));
        place.keyring = text_at(alias, 0);
        if (place.exists()) {
            TRY_ASSIGN(place.locked, place.peer.is_keyring_locked(place.keyring));
        }
        return place;
    }

    /// KWallet would open its dialog for a locked item that is merely read.
    Result<Place> locate_ready_for(KeyringUse use) const {
        TRY_ASSIGN(auto place, locate());
        TRY(ready_for(place, use));
        return place;
    }

    /// The user's answer, as `unlock` gives it.
    Result<Result<void>> ask_for(const Place& place, KeyringUse use) const {
        TRY_ASSIGN(const auto reply, place.exists() ? request_unlocking(place) : request_default_keyring(place));
        TRY(place.peer.run_prompt(text_at(reply, 1)));
        TRY_ASSIGN(const auto after, locate());  // not every service admits that its dialog was cancelled
        return ready_for(after, use);
    }

    AppIdentity identity_;
    fs::path data_folder_;

    /// Once the password dialog has come to nothing, `unlock` may never be called again, so `is_locked` joins a wallet
    /// that was opened since. KWallet can be set to have that confirmed, and a refusal ends it.
    std::atomic<bool> may_join_wallet_ = false;
};

}  // namespace

std::unique_ptr<CredentialStore> create_secret_store(const AppIdentity& identity, fs::path data_folder) {
    return std::make_unique<SecretStore>(identity, std::move(data_folder));
}

}  // namespace copperleaf
