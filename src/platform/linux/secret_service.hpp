#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "platform/linux/glib.hpp"

// The Secret Service protocol, with a time limit on everything. libsecret only encrypts for it: its
// own operations open dialogs unasked, take a dismissed one for "no entry", and never return if the
// service ends while one is open.

namespace copperleaf::secrets {

using Variant = glib::Owned<GVariant, g_variant_unref>;

inline const std::string service_path = "/org/freedesktop/secrets";

/// The object path that stands for no keyring, no entry or no prompt.
inline const std::string no_object = "/";

// A member of a tuple or an array.
Variant child_at(const Variant& container, gsize index);
std::string text_at(const Variant& container, gsize index);

Failure fail_locked();

/// The process that provides the service right now. Once that has ended, every call fails.
class Peer {
public:
    /// Starts the service, if the session does so on demand.
    static Result<Peer> find();

    /// `interface` is the last part of the name, such as "Item". Floating `arguments` are consumed.
    Result<Variant> call(const std::string& object, std::string_view interface, const char* method, GVariant* arguments,
                         const char* reply_type) const;

    Result<bool> is_keyring_locked(const std::string& keyring) const;

    /// Whether this is KWallet, and has that keyring open for KDE's own programs. To all others it
    /// goes on calling it locked until one asks, and then needs no password.
    bool is_open_wallet(const std::string& keyring) const;

    /// Shows a prompt that a call has returned, if any, and waits for it. False if it was dismissed,
    /// or has gone unanswered for minutes: it then stays on the screen, and still has its effect.
    Result<bool> run_prompt(const std::string& prompt) const;

private:
    Peer(glib::Owned<GDBusConnection> bus, std::string name) : bus_(std::move(bus)), name_(std::move(name)) {}

    Result<Variant> keyring_property(const std::string& keyring, const char* name, const GVariantType* type) const;

    glib::Owned<GDBusConnection> bus_;
    std::string name_;
};

/// The key under which secrets cross the bus.
class Session {
public:
    /// `peer` must outlast the session.
    static Result<Session> open(const Peer& peer);

    Session(Session&&) noexcept = default;
    Session& operator=(Session&&) = delete;
    ~Session();

    Result<std::string> get_secret(const std::string& item) const;

    /// A floating value, to be an argument of a call.
    GVariant* encode(const std::string& secret) const;

private:
    Session(const Peer& peer, glib::Owned<GDBusProxy> service) : peer_(&peer), service_(std::move(service)) {}

    const char* path() const;

    const Peer* peer_;
    glib::Owned<GDBusProxy> service_;
};

}  // namespace copperleaf::secrets
