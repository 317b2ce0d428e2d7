#include "platform/linux/secret_service.hpp"

#include <optional>

#include <absl/cleanup/cleanup.h>

#define SECRET_API_SUBJECT_TO_CHANGE  // for the functions that encrypt and decrypt
#include <libsecret/secret.h>

namespace copperleaf::secrets {
namespace {

using Secret = glib::Owned<SecretValue, secret_value_unref>;

constexpr auto* service_name = "org.freedesktop.secrets";
constexpr int call_timeout_ms = 10'000;
constexpr guint prompt_timeout_seconds = 120;

Failure fail_unanswered() {
    return fail("系统密钥环没有响应，请稍后重试");
}

Result<void> check(const glib::ErrorSlot& slot) {
    const auto* error = slot.get();
    if (error == nullptr) {
        return {};
    }
    const glib::String name(g_dbus_error_get_remote_error(error));
    if (g_strcmp0(name.get(), "org.freedesktop.Secret.Error.IsLocked") == 0) {
        return fail_locked();
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) != 0 ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) != 0 ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) != 0) {
        return fail_unanswered();
    }
    const glib::Owned<GError, g_error_free> plain(g_error_copy(error));
    g_dbus_error_strip_remote_error(plain.get());
    return fail("系统密钥环操作失败：{}", plain->message);
}

Result<Variant> call_method(GDBusConnection* bus, const char* name, const char* object, const char* interface,
                            const char* method, GVariant* arguments, const char* reply_type) {
    glib::ErrorSlot error;
    Variant reply(g_dbus_connection_call_sync(bus, name, object, interface, method, arguments,
                                              G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms,
                                              nullptr, error.out()));
    TRY(check(error));
    return reply;
}

Result<std::string> find_owner(GDBusConnection* bus) {
    const auto ask_bus = [&](const char* method, GVariant* arguments, const char* reply_type) {
        constexpr auto* broker = "org.freedesktop.DBus";
        return call_method(bus, broker, "/org/freedesktop/DBus", broker, method, arguments, reply_type);
    };
    const auto get_owner = [&] { return ask_bus("GetNameOwner", g_variant_new("(s)", service_name), "(s)"); };
    auto owner = get_owner();
    if (!owner) {
        TRY(ask_bus("StartServiceByName", g_variant_new("(su)", service_name, 0U), "(u)"));
        TRY_ASSIGN(owner, get_owner());
    }
    return text_at(*owner, 0);
}

/// While it lasts, what this thread subscribes to is delivered by `run_once` and not by the event loop.
class PrivateLoop {
public:
    PrivateLoop() { g_main_context_push_thread_default(context()); }
    PrivateLoop(const PrivateLoop&) = delete;
    PrivateLoop& operator=(const PrivateLoop&) = delete;

    ~PrivateLoop() {
        while (g_main_context_iteration(context(), FALSE) != 0) {
        }  // cancelled subscriptions are freed from here
        g_main_context_pop_thread_default(context());
    }

    GMainContext* context() const { return context_.get(); }
    void run_once() const { g_main_context_iteration(context(), TRUE); }

private:
    glib::Owned<GMainContext, g_main_context_unref> context_{g_main_context_new()};
};

/// What ends the wait for a prompt. The first event counts.
struct PromptEnd {
    std::optional<Result<bool>> outcome;

    static void settle(gpointer self, Result<bool> result) {
        if (auto& outcome = static_cast<PromptEnd*>(self)->outcome; !outcome) {
            outcome = std::move(result);
        }
    }

    static void on_completed(GDBusConnection* /*bus*/, const char* /*sender*/, const char* /*object*/,
                             const char* /*interface*/, const char* /*signal*/, GVariant* arguments, gpointer self) {
        gboolean dismissed = TRUE;
        if (g_variant_is_of_type(arguments, G_VARIANT_TYPE("(bv)")) != 0) {
            g_variant_get_child(arguments, 0, "b", &dismissed);
        }
        settle(self, dismissed == FALSE);
    }

    static void on_vanished(GDBusConnection* /*bus*/, const char* /*name*/, gpointer self) {
        settle(self, fail_unanswered());
    }

    static gboolean on_timeout(gpointer self) {
        settle(self, false);
        return G_SOURCE_REMOVE;
    }
};

}  // namespace

Variant child_at(const Variant& container, gsize index) {
    return Variant(g_variant_get_child_value(container.get(), index));
}

std::string text_at(const Variant& container, gsize index) {
    return g_variant_get_string(child_at(container, index).get(), nullptr);
}

Failure fail_locked() {
    return fail("系统密钥环已锁定，请解锁后重试");
}

Result<Peer> Peer::find() {
    constexpr auto* advice = "无法连接系统密钥环，请安装并启动 gnome-keyring 或其他 Secret Service 服务后重试";
    glib::ErrorSlot error;
    glib::Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    TRY(or_message(error.result(), advice));
    TRY_ASSIGN(auto name, or_message(find_owner(bus.get()), advice));
    return Peer(std::move(bus), std::move(name));
}

Result<Variant> Peer::call(const std::string& object, std::string_view interface, const char* method,
                           GVariant* arguments, const char* reply_type) const {
    const auto full_name = fmt::format("org.freedesktop.Secret.{}", interface);
    return call_method(bus_.get(), name_.c_str(), object.c_str(), full_name.c_str(), method, arguments, reply_type);
}

Result<Variant> Peer::keyring_property(const std::string& keyring, const char* name, const GVariantType* type) const {
    TRY_ASSIGN(const auto reply,
               call_method(bus_.get(), name_.c_str(), keyring.c_str(), "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.freedesktop.Secret.Collection", name), "(v)"));
    Variant value(g_variant_get_variant(child_at(reply, 0).get()));
    if (g_variant_is_of_type(value.get(), type) == 0) {
        return fail_unanswered();
    }
    return value;
}

Result<bool> Peer::is_keyring_locked(const std::string& keyring) const {
    TRY_ASSIGN(const auto locked, keyring_property(keyring, "Locked", G_VARIANT_TYPE_BOOLEAN));
    return g_variant_get_boolean(locked.get()) != 0;
}

bool Peer::is_open_wallet(const std::string& keyring) const {
    const auto reply = keyring_property(keyring, "Label", G_VARIANT_TYPE_STRING).and_then([&](const Variant& label) {
        return call_method(bus_.get(), name_.c_str(), "/modules/kwalletd5", "org.kde.KWallet", "isOpen",
                           g_variant_new("(@s)", label.get()), "(b)");
    });
    return reply && g_variant_get_boolean(child_at(*reply, 0).get()) != 0;
}

Result<bool> Peer::run_prompt(const std::string& prompt) const {
    if (prompt == no_object) {
        return true;
    }
    PromptEnd end;
    const PrivateLoop loop;
    const auto subscription = g_dbus_connection_signal_subscribe(
        bus_.get(), name_.c_str(), "org.freedesktop.Secret.Prompt", "Completed", prompt.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, PromptEnd::on_completed, &end, nullptr);
    const auto watch = g_bus_watch_name_on_connection(bus_.get(), name_.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                      PromptEnd::on_vanished, &end, nullptr);
    const absl::Cleanup stop_listening = [&] {
        g_dbus_connection_signal_unsubscribe(bus_.get(), subscription);
        g_bus_unwatch_name(watch);
    };
    const glib::Watch timer(g_timeout_source_new_seconds(prompt_timeout_seconds));
    g_source_set_callback(timer.get(), PromptEnd::on_timeout, &end, nullptr);
    g_source_attach(timer.get(), loop.context());

    TRY(call(prompt, "Prompt", "Prompt", g_variant_new("(s)", ""), "()"));
    while (!end.outcome) {
        loop.run_once();
    }
    return *end.outcome;
}

Result<Session> Session::open(const Peer& peer) {
    glib::ErrorSlot error;
    glib::Owned<GDBusProxy> service(G_DBUS_PROXY(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, error.out())));
    TRY(check(error));
    return Session(peer, std::move(service));
}

/// The service would keep it for as long as the program runs.
Session::~Session() {
    if (service_) {
        ignore_failure(peer_->call(path(), "Session", "Close", nullptr, "()"));
    }
}

Result<std::string> Session::get_secret(const std::string& item) const {
    TRY_ASSIGN(const auto reply, peer_->call(item, "Item", "GetSecret", g_variant_new("(o)", path()), "((oayays))"));
    const Secret secret(secret_service_decode_dbus_secret(SECRET_SERVICE(service_.get()), child_at(reply, 0).get()));
    gsize size = 0;
    const char* bytes = secret ? secret_value_get(secret.get(), &size) : nullptr;
    // KWallet answers with nothing when it couldn't open the wallet, and with noise after a bad key exchange.
    if (size == 0 || g_utf8_validate_len(bytes, size, nullptr) == 0) {
        return fail("系统密钥环没有给出采集密钥，请解锁后重试，或在设置中重新填写");
    }
    return std::string(bytes, size);
}

GVariant* Session::encode(const std::string& secret) const {
    const Secret value(secret_value_new(secret.data(), std::ssize(secret), "text/plain"));
    return secret_service_encode_dbus_secret(SECRET_SERVICE(service_.get()), value.get());
}

const char* Session::path() const {
    return secret_service_get_session_dbus_path(SECRET_SERVICE(service_.get()));
}

}  // namespace copperleaf::secrets
