#include "platform/linux/indicator_tray.hpp"

#include <utility>

#include <libayatana-appindicator/app-indicator.h>

#include "base/files.hpp"
#include "platform/linux/glib.hpp"

namespace copperleaf {
namespace {

glib::Owned<GtkMenu> build_menu(std::vector<TrayItem> items) {
    auto menu = glib::retain(GTK_MENU(gtk_menu_new()));
    for (auto& item : items) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        glib::connect(entry, "activate", [on_chosen = std::move(item.on_chosen)](GtkMenuItem*) { on_chosen(); });
        gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), entry);
        gtk_widget_show(entry);
    }
    return menu;
}

/// The library adds a legacy icon shortly after it has found no panel, even if one is there by then,
/// as can happen at an Xfce login. This subclass has that icon only while no panel has accepted it.
struct SingleIndicator {
    AppIndicator parent;
    bool accepted;

    static SingleIndicator& of(AppIndicator* indicator) { return *reinterpret_cast<SingleIndicator*>(indicator); }

    static void init_class(gpointer type_class, gpointer /*data*/) {
        auto* methods = static_cast<AppIndicatorClass*>(type_class);
        static const auto add_legacy_icon = methods->fallback;
        methods->connection_changed = [](AppIndicator* self, gboolean connected, gpointer) {
            of(self).accepted = connected != FALSE;
        };
        methods->fallback = [](AppIndicator* self) { return of(self).accepted ? nullptr : add_legacy_icon(self); };
    }

    static glib::Owned<AppIndicator> create(const std::string& id, const fs::path& icon) {
        static const GType type =
            g_type_register_static_simple(APP_INDICATOR_TYPE, "CopperleafIndicator", sizeof(AppIndicatorClass),
                                          init_class, sizeof(SingleIndicator), nullptr, GTypeFlags{});
        return glib::Owned<AppIndicator>(APP_INDICATOR(
            g_object_new(type, "id", id.c_str(), "category", "ApplicationStatus", "icon-name", icon.c_str(), nullptr)));
    }
};

class IndicatorTray final : public Tray {
public:
    IndicatorTray(const std::string& id, const fs::path& icon, TraySettings settings)
        : indicator_(SingleIndicator::create(id, icon)) {
        app_indicator_set_title(indicator_.get(), settings.tooltip.c_str());  // which panels show as the tooltip
        app_indicator_set_menu(indicator_.get(), build_menu(std::move(settings.menu)).get());
        app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    }

private:
    glib::Owned<AppIndicator> indicator_;
};

}  // namespace

Result<std::unique_ptr<Tray>> create_indicator_tray(const AppIdentity& identity, const fs::path& icon_folder,
                                                    TraySettings settings) {
    const auto icon = icon_folder / "tray.png";
    glib::ErrorSlot error;
    g_file_set_contents(icon.c_str(), identity.icon.data(), std::ssize(identity.icon), error.out());
    TRY(error.result());
    return std::make_unique<IndicatorTray>(identity.identifier, icon, std::move(settings));
}

}  // namespace copperleaf
