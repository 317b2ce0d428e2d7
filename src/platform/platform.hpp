#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/credential_store.hpp"
#include "platform/installer.hpp"
#include "platform/login_item.hpp"
#include "platform/opener.hpp"
#include "platform/tray.hpp"
#include "platform/window.hpp"

namespace copperleaf {

/// How the desktop knows the application.
struct AppIdentity {
    std::string name;
    std::string identifier;  ///< in reverse-domain form
    std::string_view icon;   ///< a PNG image, for the window and the tray
};

enum class RunEvent {
    second_launch,  ///< the user started the program again, from a dock or in any other way
    system_exit,    ///< the system, or the user in one of the system's ways, asks the program to end
};

/// The desktop that the program runs on. Calls and callbacks belong to the main thread, except
/// where it says otherwise; what the `create_` functions return has rules of its own.
class Platform {
public:
    virtual ~Platform() = default;

    /// Where this application keeps the user's data. It may not exist yet.
    virtual std::filesystem::path app_data_folder() const = 0;

    /// Each data folder has an entry of its own, so no token reaches another folder's server.
    virtual std::unique_ptr<CredentialStore> create_credential_store(const std::filesystem::path& data_folder) = 0;

    /// At login the program is started with `argument` alone.
    virtual std::unique_ptr<LoginItem> create_login_item(std::string_view argument) = 0;

    virtual std::unique_ptr<Opener> create_opener() = 0;
    virtual std::unique_ptr<Installer> create_installer() = 0;
    virtual Result<std::unique_ptr<Tray>> create_tray(TraySettings settings) = 0;

    /// The window is hidden until it is presented. `settings` must outlive it.
    virtual std::unique_ptr<Window> create_window(const WindowSettings& settings, WindowHandlers handlers) = 0;

    /// Delivers events until `stop_event_loop` is called; closing the last window doesn't end it.
    virtual void run_event_loop(std::function<void(RunEvent)> on_event) = 0;

    /// May be called on any thread.
    virtual void stop_event_loop() = 0;

    /// Gives up being the one instance and starts the program that is now installed in this one's
    /// place, with the same command line. The caller is to exit at once.
    virtual Result<void> launch_successor(const std::vector<std::string>& command_line) = 0;
};

/// Makes this process the user's one instance and connects it to the desktop. Gives null when there
/// is an instance already, which then gets `RunEvent::second_launch`.
using StartPlatform = Result<std::unique_ptr<Platform>> (*)(const AppIdentity& identity);

}  // namespace copperleaf
