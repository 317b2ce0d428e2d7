#include "platform/linux/input_method.hpp"

#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "base/text.hpp"
#include "platform/linux/glib.hpp"

namespace copperleaf {
namespace {

constexpr auto* setting = "gtk-im-module";
constexpr std::string_view xim = "xim";
constexpr std::string_view simple = "gtk-im-context-simple";

std::string without(std::string_view unwanted, std::string_view modules) {
    auto names = split(modules, ':');
    std::erase(names, unwanted);
    return fmt::to_string(fmt::join(names, ":"));
}

/// A desktop names the simple module while it knows of no input method, which may yet be started.
std::string configured_modules() {
    char* value = nullptr;
    g_object_get(gtk_settings_get_default(), setting, &value, nullptr);
    const glib::String modules(value);
    return modules ? without(simple, modules.get()) : "";
}

}  // namespace

InputMethodChoice::InputMethodChoice(std::string_view requested)
    : requested_(requested),
      configured_(configured_modules()),
      fcitx_watch_(g_bus_watch_name(
          G_BUS_TYPE_SESSION, "org.fcitx.Fcitx5", G_BUS_NAME_WATCHER_FLAGS_NONE,
          [](GDBusConnection*, const char*, const char*, gpointer self) {
              static_cast<InputMethodChoice*>(self)->apply(true);
          },
          [](GDBusConnection*, const char*, gpointer self) { static_cast<InputMethodChoice*>(self)->apply(false); },
          this, nullptr)) {
    apply(false);
}

InputMethodChoice::~InputMethodChoice() {
    g_bus_unwatch_name(fcitx_watch_);
}

/// GTK takes the first module that is installed. Those of IBus and Fcitx act like the simple one
/// until their daemon appears.
void InputMethodChoice::apply(bool fcitx_runs) const {
    const auto modules =
        fmt::format("{}:{}:{}:ibus:fcitx:{}", requested_, fcitx_runs ? "fcitx5" : "", configured_, simple);
    g_object_set(gtk_settings_get_default(), setting, without(xim, modules).c_str(), nullptr);
}

}  // namespace copperleaf
