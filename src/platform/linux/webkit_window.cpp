#include "platform/linux/webkit_window.hpp"

#include <memory>
#include <utility>

#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include "platform/linux/glib.hpp"
#include "platform/linux/page_host.hpp"

// Last, because Xlib defines macros with everyday names.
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

/// X11 window managers refuse the focus to a request that is older than the user's last input, and
/// what the tray or a second launch asks for comes with no time of its own.
guint32 current_time(GtkWidget* widget) {
    GdkWindow* surface = gtk_widget_get_window(widget);
    return GDK_IS_X11_WINDOW(surface) ? gdk_x11_get_server_time(surface) : GDK_CURRENT_TIME;
}

class WebKitWindow final : public Window {
public:
    WebKitWindow(const WindowSettings& settings, WindowHandlers handlers)
        : host_(settings.page, std::move(handlers.on_call)), frame_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
        gtk_window_set_title(window(), settings.title.c_str());
        gtk_window_set_default_size(window(), settings.size.width, settings.size.height);
        glib::connect(window(), "delete-event",
                      [on_event = std::move(handlers.on_event)](GtkWidget*, GdkEvent*) -> gboolean {
                          on_event(WindowEvent::close_requested);
                          return GDK_EVENT_STOP;
                      });

        const auto view = create_view(settings.background);
        gtk_widget_set_size_request(GTK_WIDGET(view.get()), settings.minimum_size.width, settings.minimum_size.height);
        gtk_container_add(GTK_CONTAINER(window()), GTK_WIDGET(view.get()));
        gtk_widget_grab_focus(GTK_WIDGET(view.get()));
        host_.load_into(view.get());
    }

    /// The program may now sit in the tray for days, so glibc is told to give back what the window used.
    ~WebKitWindow() override {
        glib::post_to_main_thread([] { ::malloc_trim(0); });
    }

    void present() override {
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

std::unique_ptr<Window> create_webkit_window(const WindowSettings& settings, WindowHandlers handlers) {
    return std::make_unique<WebKitWindow>(settings, std::move(handlers));
}

}  // namespace copperleaf
