#pragma once

#include <functional>
#include <utility>

#include <gtk/gtk.h>

#include "platform/linux/glib.hpp"

namespace copperleaf {

/// `keys` are written as GTK does, such as "<Control>q". They work with Caps Lock and in any keyboard
/// layout, and never reach the page.
inline void add_shortcut(GtkWindow* window, const char* keys, std::function<void()> action) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(keys, &key, &modifiers);
    const auto run = [action = std::move(action)](GtkAccelGroup*, GObject*, guint, GdkModifierType) -> gboolean {
        action();
        return GDK_EVENT_STOP;
    };
    const glib::Owned<GtkAccelGroup> group(gtk_accel_group_new());
    gtk_accel_group_connect(group.get(), key, modifiers, GTK_ACCEL_LOCKED, glib::closure_of(run));
    gtk_window_add_accel_group(window, group.get());
}

}  // namespace copperleaf
