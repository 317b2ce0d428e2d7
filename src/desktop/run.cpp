#include "desktop/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "desktop/app.hpp"
#include "desktop/events.hpp"
#include "desktop/setup.hpp"

// The process always ends through std::_Exit. Destructors would wait for a scan or an upload, or pull
// libraries away from under it, and the store is built to be interrupted at any point.

namespace copperleaf {
namespace {

constexpr int exit_damaged_program = 101;

template <class T>
T or_exit(Result<T> result, int status = EXIT_FAILURE) {
    if (!result) {
        std::string reasons = result.error().message;
        for (auto cause = result.error().cause; cause; cause = cause->cause) {
            reasons += "：" + cause->message;
        }
        std::fputs(fmt::format("Copperleaf 无法启动：{}\n", reasons).c_str(), stderr);
        std::_Exit(status);
    }
    if constexpr (!std::is_void_v<T>) {
        return *std::move(result);
    }
}

}  // namespace

void run(StartPlatform start_platform, const std::vector<std::string>& command_line) {
    const auto context = or_exit(build_app_context(), exit_damaged_program);
    const auto platform = or_exit(start_platform(context.identity));
    if (!platform) {
        std::_Exit(EXIT_SUCCESS);  // the instance that is running has taken the launch over
    }

    App app(context, *platform, or_exit(setup_storage(*platform)));
    or_exit(setup_app(app, command_line));
    platform->run_event_loop([&app](RunEvent event) { handle_run_event(app, event); });

    app.updates.discard_held_update();
    if (app.restart_requested) {
        or_exit(platform->launch_successor(command_line));
    }
    std::_Exit(EXIT_SUCCESS);
}

}  // namespace copperleaf
