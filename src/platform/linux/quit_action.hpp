#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "platform/linux/glib.hpp"

namespace copperleaf {

/// The desktop's own ways to quit, which need no tray: Ctrl+Q, and the action `app.quit` that GNOME's
/// shell looks for. GtkApplication would export it too, but on Plasma it first waits for the portal.
class QuitAction {
public:
    explicit QuitAction(std::string identifier);
    QuitAction(const QuitAction&) = delete;
    QuitAction& operator=(const QuitAction&) = delete;
    ~QuitAction();

    void on_activated(std::function<void()> handler);

    /// `window` must not be realised yet, nor outlive this object.
    void offer_in(GtkWindow* window) const;

private:
    void announce_on(GdkWindow* surface) const;

    std::string identifier_;
    glib::Owned<GSimpleAction> action_;
    glib::Owned<GDBusConnection> bus_;  ///< null in a session without one
    guint export_id_ = 0;
};

}  // namespace copperleaf
