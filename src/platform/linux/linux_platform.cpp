#include "platform/linux/linux_platform.hpp"

#include <array>
#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <malloc.h>

#include "base/environment.hpp"
#include "base/files.hpp"
#include "platform/linux/autostart_entry.hpp"
#include "platform/linux/glib.hpp"
#include "platform/linux/indicator_tray.hpp"
#include "platform/linux/input_method.hpp"
#include "platform/linux/instance_lock.hpp"
#include "platform/linux/package_installer.hpp"
#include "platform/linux/quit_action.hpp"
#include "platform/linux/secret_store.hpp"
#include "platform/linux/webkit_window.hpp"

namespace copperleaf {
namespace {

/// Without this variable WebKit polls the system's memory every five seconds, even after its last view is gone.
constexpr auto* no_memory_polling = "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR";

/// What the variables that this process changes held at its start.
using UserVariables = std::map<std::string, std::optional<std::string>>;

/// To be called while there is only one thread.
UserVariables prepare_process() {
    std::signal(SIGPIPE, SIG_IGN);  // a peer that hangs up is a failed write, not the end of the program
    ::mallopt(M_ARENA_MAX, 1);      // with a heap for each thread, trimming leaves megabytes in every one

    UserVariables variables;
    for (const auto* name : {no_memory_polling, InputMethodChoice::variable}) {
        variables[name] = environment_variable(name);
    }
    g_setenv(no_memory_polling, "1", FALSE);
    g_unsetenv(InputMethodChoice::variable);
    return variables;
}

/// Other programs get the environment that the user gave to this one.
glib::Owned<GAppLaunchContext> launch_context(const UserVariables& variables) {
    glib::Owned<GAppLaunchContext> context(g_app_launch_context_new());
    for (const auto& [name, value] : variables) {
        if (value) {
            g_app_launch_context_setenv(context.get(), name.c_str(), value->c_str());
        } else {
            g_app_launch_context_unsetenv(context.get(), name.c_str());
        }
    }
    return context;
}

struct Paths {
    fs::path executable;
    fs::path data;
    fs::path state;  ///< unlike the runtime folder, the same in all of a user's sessions
    fs::path autostart;
};

/// By the XDG rules, a variable that holds no absolute path doesn't count.
Result<fs::path> xdg_folder(const char* variable, std::string_view default_in_home) {
    if (fs::path chosen = environment_variable(variable).value_or(""); chosen.is_absolute()) {
        return chosen;
    }
    if (const auto home = home_folder()) {
        return *home / default_in_home;
    }
    return fail("无法确定用户主目录");
}

/// To be called at the start: once an update has replaced the executable, the kernel names the deleted file.
Result<Paths> find_paths(const AppIdentity& identity) {
    std::error_code code;
    const auto executable = fs::read_symlink("/proc/self/exe", code);
    if (code) {
        return fail(code);
    }
    TRY_ASSIGN(const auto data, xdg_folder("XDG_DATA_HOME", ".local/share"));
    TRY_ASSIGN(const auto state, xdg_folder("XDG_STATE_HOME", ".local/state"));
    TRY_ASSIGN(const auto config, xdg_folder("XDG_CONFIG_HOME", ".config"));
    return Paths{.executable = executable,
                 .data = data / identity.identifier,
                 .state = state / identity.identifier,
                 .autostart = config / "autostart"};
}

Result<void> connect_to_display(const AppIdentity& identity) {
    g_set_prgname(identity.identifier.c_str());  // by which the desktop finds the window's desktop entry
    g_set_application_name(identity.name.c_str());
    if (gtk_init_check(nullptr, nullptr) == 0) {
        return fail("无法连接图形界面，请在桌面会话中运行");
    }
    glib::ErrorSlot error;
    const glib::Owned<GdkPixbuf> icon(
        gdk_pixbuf_new_from_stream(glib::stream_of(identity.icon).get(), nullptr, error.out()));
    TRY(error.result());
    gtk_window_set_default_icon(icon.get());
    return {};
}

class DefaultBrowser final : public Opener {
public:
    explicit DefaultBrowser(UserVariables variables) : variables_(std::move(variables)) {}

    Result<void> open(const Url& address) override {
        glib::ErrorSlot error;
        g_app_info_launch_default_for_uri(address.text().c_str(), launch_context(variables_).get(), error.out());
        return error.result();
    }

private:
    UserVariables variables_;
};

class LinuxPlatform final : public Platform {
public:
    LinuxPlatform(AppIdentity identity, Paths paths, InstanceLock lock, UserVariables variables)
        : identity_(std::move(identity)),
          paths_(std::move(paths)),
          lock_(std::move(lock)),
          variables_(std::move(variables)),
          input_method_(variables_.at(InputMethodChoice::variable).value_or("")),
          quit_(identity_.identifier) {}

    fs::path app_data_folder() const override { return paths_.data; }

    std::unique_ptr<CredentialStore> create_credential_store(const fs::path& data_folder) override {
        return create_secret_store(identity_, data_folder);
    }

    std::unique_ptr<LoginItem> create_login_item(std::string_view argument) override {
        return std::make_unique<AutostartEntry>(paths_.autostart, identity_.name,
                                                std::vector{paths_.executable.string(), std::string(argument)});
    }

    std::unique_ptr<Opener> create_opener() override { return std::make_unique<DefaultBrowser>(variables_); }

    std::unique_ptr<Installer> create_installer() override {
        return std::make_unique<PackageInstaller>(paths_.executable);
    }

    Result<std::unique_ptr<Tray>> create_tray(TraySettings settings) override {
        return create_indicator_tray(identity_, paths_.state, std::move(settings));
    }

    std::unique_ptr<Window> create_window(const WindowSettings& settings, WindowHandlers handlers) override {
        return create_webkit_window(settings, std::move(handlers), quit_);
    }

    void run_event_loop(std::function<void(RunEvent)> on_event) override {
        const auto report = [&](RunEvent event) { return [on_event, event] { on_event(event); }; };
        quit_.on_activated(report(RunEvent::system_exit));
        const std::array watches{
            lock_->watch_launches(report(RunEvent::second_launch)),
            glib::watch_unix_signal(SIGTERM, report(RunEvent::system_exit)),
            glib::watch_unix_signal(SIGINT, report(RunEvent::system_exit)),
        };
        gtk_main();
    }

    void stop_event_loop() override { glib::post_to_main_thread(gtk_main_quit); }

    Result<void> launch_successor(const std::vector<std::string>& command_line) override {
        const glib::Owned<GStrvBuilder, g_strv_builder_unref> words(g_strv_builder_new());
        g_strv_builder_add(words.get(), paths_.executable.c_str());
        for (const auto& word : command_line) {
            g_strv_builder_add(words.get(), word.c_str());
        }
        const glib::Owned<char*, g_strfreev> argv(g_strv_builder_end(words.get()));
        const glib::Owned<char*, g_strfreev> environment(
            g_app_launch_context_get_environment(launch_context(variables_).get()));
        lock_.reset();
        // GLib closes all descriptors but the standard ones in the child, whichever library opened them.
        glib::ErrorSlot error;
        g_spawn_async(nullptr, argv.get(), environment.get(), G_SPAWN_FILE_AND_ARGV_ZERO, nullptr, nullptr, nullptr,
                      error.out());
        return error.result();
    }

private:
    AppIdentity identity_;
    Paths paths_;
    std::optional<InstanceLock> lock_;
    UserVariables variables_;
    InputMethodChoice input_method_;
    QuitAction quit_;
};

}  // namespace

Result<std::unique_ptr<Platform>> start_linux_platform(const AppIdentity& identity) {
    auto variables = prepare_process();
    TRY_ASSIGN(auto paths, find_paths(identity));
    const auto lock_path = paths.state / "instance";
    TRY_ASSIGN(auto lock,
               or_message(InstanceLock::acquire(lock_path), fmt::format("无法锁定 {}", path_text(lock_path))));
    if (!lock) {
        return nullptr;
    }
    TRY(connect_to_display(identity));
    return std::make_unique<LinuxPlatform>(identity, std::move(paths), *std::move(lock), std::move(variables));
}

}  // namespace copperleaf
