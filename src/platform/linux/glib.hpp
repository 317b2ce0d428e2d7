#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include <absl/functional/any_invocable.h>
#include <gio/gio.h>

#include "base/result.hpp"

// Ownership, errors and callbacks of GLib, in the terms of the rest of the program.

namespace copperleaf::glib {

template <auto release>
struct Releaser {
    void operator()(auto* pointer) const { release(pointer); }
};

/// Takes over a reference to a GObject, or any other pointer together with its `release` function.
template <class T, auto release = g_object_unref>
using Owned = std::unique_ptr<T, Releaser<release>>;

using String = Owned<char, g_free>;

/// A reference of one's own to a borrowed or floating object.
template <class T>
Owned<T> retain(T* object) {
    g_object_ref_sink(object);
    return Owned<T>(object);
}

/// Stands for a `GError**` argument, and keeps what the call left there.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() { g_clear_error(&error_); }

    GError** out() { return &error_; }
    const GError* get() const { return error_; }

    /// A failure with the error's text, if there was an error.
    Result<void> result() const;

private:
    GError* error_ = nullptr;
};

/// A stream over a copy of `bytes`.
Owned<GInputStream> stream_of(std::string_view bytes);

using Task = absl::AnyInvocable<void()>;

/// Has the event loop run `task`. May be called on any thread.
void post_to_main_thread(Task task);

inline void cancel_source(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
}

/// Keeps the event loop calling a task, until the object goes.
using Watch = Owned<GSource, cancel_source>;

Watch watch_readable(int descriptor, Task on_readable);
Watch watch_unix_signal(int signal, Task on_signal);

namespace detail {

/// The C function behind a lambda: the same parameters, and then the lambda itself as user data.
template <class Handler, class Return, class... Args>
GCallback c_callback(Return (Handler::* /*call*/)(Args...) const) {
    return G_CALLBACK(+[](Args... args, gpointer handler) { return (*static_cast<Handler*>(handler))(args...); });
}

}  // namespace detail

/// A floating closure around a lambda that takes all of a signal's parameters.
template <class Handler>
GClosure* closure_of(Handler handler) {
    const GClosureNotify destroy = [](gpointer data, GClosure*) { delete static_cast<Handler*>(data); };
    return g_cclosure_new(detail::c_callback(&Handler::operator()), new Handler(std::move(handler)), destroy);
}

/// Connects such a lambda. It lives as long as `instance` does.
template <class Handler>
void connect(gpointer instance, const char* signal, Handler handler) {
    g_signal_connect_closure(instance, signal, closure_of(std::move(handler)), FALSE);
}

}  // namespace copperleaf::glib
