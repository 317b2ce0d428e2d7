#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "base/thread_pool.hpp"
#include "desktop/app_context.hpp"
#include "platform/platform.hpp"
#include "service/service.hpp"
#include "updates/updates.hpp"

namespace copperleaf {

/// The user's data, ready for use.
struct Storage {
    fs::path db_path;
    std::unique_ptr<CredentialStore> credentials;
};

/// All that the running program consists of. It is never destroyed: threads that nobody joins use
/// it until the process ends.
struct App {
    App(const AppContext& app_context, Platform& app_platform, Storage app_storage);

    const AppContext& context;
    Platform& platform;
    Storage storage;
    std::unique_ptr<LoginItem> login_item;
    std::unique_ptr<Opener> opener;
    std::unique_ptr<Installer> installer;

    ThreadPool pool;
    Service service;
    Updates updates;

    /// Set once an update is installed, before the event loop is stopped.
    std::atomic<bool> restart_requested = false;

    // For the main thread alone.
    std::unique_ptr<Tray> tray;
    std::unique_ptr<Window> main_window;  ///< null while closed, so that the web view costs nothing
};

/// Starts the program in the tray, without a window.
constexpr std::string_view background_arg = "--background";

}  // namespace copperleaf
