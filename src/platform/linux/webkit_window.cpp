#include "platform/linux/webkit_window.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include "platform/linux/glib.hpp"
#include "platform/linux/page_host.hpp"
#include "platform/linux/shortcut.hpp"

// Last, because Xlib defines macros with everyday names.
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

namespace copperleaf {
namespace {

GdkRGBA to_rgba(Color color) {
    constexpr double full = 255;
    return {.red = color.red / full, .green = color.green / full, .blue = color.blue / full, .alpha = 1};
}

/// Leaves the menu for cutting, copying and pasting, and drops a browser's menus for pages and links.
gboolean suppresses_menu(WebKitHitTestResult* target) {
    const auto context = webkit_hit_test_result_get_context(target);
    const auto on_text = context & (WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE | WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION);
    return static_cast<gboolean>(on_text == 0 || (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK) != 0);
}

/// The view has an ephemeral context of its own: nothing reaches the disk, and WebKit's processes
/// end with the view.
glib::Owned<WebKitWebView> create_view(Color background) {
    const glib::Owned<WebKitWebContext> context(webkit_web_context_new_ephemeral());
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    auto view = glib::retain(WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context.get())));

    // Acceleration doubles the memory of this plain page, and leaves the window blank on some drivers.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view.get()),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    const auto rgba = to_rgba(background);
    webkit_web_view_set_background_color(view.get(), &rgba);
    glib::connect(view.get(), "context-menu",
                  [](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* target) {
                      return suppresses_menu(target);
                  });
    // Only once, in case it is the loading that kills it.
    glib::connect(view.get(), "web-process-terminated",
                  [reloaded = std::make_shared<bool>()](WebKitWebView* orphan, WebKitWebProcessTerminationReason) {
                      if (!std::exchange(*reloaded, true)) {
                          webkit_web_view_reload(orphan);
                      }
                  });
    return view;
}

/// WebKit leaves these two to the application, unlike the keys for cutting and pasting.
void add_undo_shortcuts(GtkWindow* window, WebKitWebView* view) {
    for (const auto& shortcut :
         {std::pair{"<Control>z", WEBKIT_EDITING_COMMAND_UNDO}, {"<Control><Shift>z", WEBKIT_EDITING_COMMAND_REDO}}) {
        add_shortcut(window, shortcut.first,
                     [view, command = shortcut.second] { webkit_web_view_execute_editing_command(view, command); });
    }
}

bool on_wayland() {
    return GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
}

/// From the page's pixels to GTK's. WebKit zooms the page by the resolution of the desktop's fonts.
Size zoomed(Size size) {
    constexpr double plain_resolution = 96;
    const double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
    const double zoom = resolution > 0 ? resolution / plain_resolution : 1;
    return {.width = static_cast<int>(std::lround(size.width * zoom)),
            .height = static_cast<int>(std::lround(size.height * zoom))};
}

/// `page_size` in GTK's pixels, cut down to fit whichever monitor the window manager may choose.
Size fitted(Size page_size) {
    // Nobody tells the size of the decorations beforehand, and Wayland keeps quiet about the panels too.
    const Size spare = zoomed({.width = 16, .height = on_wayland() ? 96 : 48});
    Size size = zoomed(page_size);
    GdkDisplay* display = gdk_display_get_default();
    for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, index), &area);
        if (area.width > spare.width && area.height > spare.height) {
            size = {.width = std::min(size.width, area.width - spare.width),
                    .height = std::min(size.height, area.height - spare.height)};
        }
    }
    return size;
}

void set_minimum_size(GtkWidget* view, Size page_size) {
    const auto [width, height] = fitted(page_size);
    gtk_widget_set_size_request(view, width, height);
}

/// X11 window managers refuse the focus to a request that is older than the user's last input, and
/// what the tray or a second launch asks for comes with no time of its own.
guint32 current_time(GtkWidget* widget) {
    GdkWindow* surface = gtk_widget_get_window(widget);
    return GDK_IS_X11_WINDOW(surface) ? gdk_x11_get_server_time(surface) : GDK_CURRENT_TIME;
}

class WebKitWindow final : public Window {
public:
    WebKitWindow(const WindowSettings& settings, WindowHandlers handlers, const QuitAction& quit)
        : host_(settings.page, std::move(handlers.on_call)), frame_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
        gtk_window_set_title(window(), settings.title.c_str());
        const auto [width, height] = fitted(settings.size);
        gtk_window_set_default_size(window(), width, height);
        quit.offer_in(window());
        glib::connect(window(), "delete-event",
                      [on_event = std::move(handlers.on_event)](GtkWidget*, GdkEvent*) -> gboolean {
                          on_event(WindowEvent::close_requested);
                          return GDK_EVENT_STOP;
                      });

        const auto view = create_view(settings.background);
        set_minimum_size(GTK_WIDGET(view.get()), settings.minimum_size);
        glib::connect(view.get(), "style-updated",  // which follows a change of the resolution
                      [minimum = settings.minimum_size](GtkWidget* widget) { set_minimum_size(widget, minimum); });
        add_undo_shortcuts(window(), view.get());
        gtk_container_add(GTK_CONTAINER(window()), GTK_WIDGET(view.get()));
        gtk_widget_grab_focus(GTK_WIDGET(view.get()));
        host_.load_into(view.get());
    }

    /// The program may now sit in the tray for days, so glibc is told to give back what the window used.
    ~WebKitWindow() override {
        glib::post_to_main_thread([] { ::malloc_trim(0); });
    }

    void present() override {
        // Wayland raises a window only for input that went to its program, but puts any new one in front.
        if (on_wayland() && gtk_window_is_active(window()) == FALSE) {
            gtk_widget_hide(frame_.get());
        }
        gtk_widget_show_all(frame_.get());
        gtk_window_deiconify(window());
        gtk_window_present_with_time(window(), current_time(frame_.get()));
    }

private:
    GtkWindow* window() const { return GTK_WINDOW(frame_.get()); }

    PageHost host_;
    glib::Owned<GtkWidget, gtk_widget_destroy> frame_;
};

}  // namespace

std::unique_ptr<Window> create_webkit_window(const WindowSettings& settings, WindowHandlers handlers,
                                             const QuitAction& quit) {
    return std::make_unique<WebKitWindow>(settings, std::move(handlers), quit);
}

}  // namespace copperleaf
