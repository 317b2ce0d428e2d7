#include "platform/linux/quit_action.hpp"

#include <utility>

#include "platform/linux/shortcut.hpp"

// Last, because Xlib defines macros with everyday names.
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

namespace copperleaf {
namespace {

constexpr auto* object_path = "/app/copperleaf/Actions";

}  // namespace

QuitAction::QuitAction(std::string identifier)
    : identifier_(std::move(identifier)),
      action_(g_simple_action_new("quit", nullptr)),
      bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    if (bus_) {
        const glib::Owned<GSimpleActionGroup> actions(g_simple_action_group_new());
        g_action_map_add_action(G_ACTION_MAP(actions.get()), G_ACTION(action_.get()));
        export_id_ =
            g_dbus_connection_export_action_group(bus_.get(), object_path, G_ACTION_GROUP(actions.get()), nullptr);
    }
}

QuitAction::~QuitAction() {
    if (export_id_ != 0) {
        g_dbus_connection_unexport_action_group(bus_.get(), export_id_);
    }
}

void QuitAction::on_activated(std::function<void()> handler) {
    glib::connect(action_.get(), "activate", [handler = std::move(handler)](GSimpleAction*, GVariant*) { handler(); });
}

void QuitAction::offer_in(GtkWindow* window) const {
    add_shortcut(window, "<Control>q", [this] { g_action_activate(G_ACTION(action_.get()), nullptr); });
    if (export_id_ != 0) {
        glib::connect(window, "realize", [this](GtkWidget* frame) { announce_on(gtk_widget_get_window(frame)); });
    }
}

void QuitAction::announce_on(GdkWindow* surface) const {
    const char* owner = g_dbus_connection_get_unique_name(bus_.get());
    if (GDK_IS_X11_WINDOW(surface)) {
        gdk_x11_window_set_utf8_property(surface, "_GTK_APPLICATION_ID", identifier_.c_str());
        gdk_x11_window_set_utf8_property(surface, "_GTK_APPLICATION_OBJECT_PATH", object_path);
        gdk_x11_window_set_utf8_property(surface, "_GTK_UNIQUE_BUS_NAME", owner);
    } else if (GDK_IS_WAYLAND_WINDOW(surface)) {
        gdk_wayland_window_set_dbus_properties_libgtk_only(surface, identifier_.c_str(), nullptr, nullptr, nullptr,
                                                           object_path, owner);
    }
}

}  // namespace copperleaf
