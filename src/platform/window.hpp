#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <absl/functional/any_invocable.h>

#include "base/json.hpp"
#include "base/result.hpp"

namespace copperleaf {

/// In the page's pixels. A window, and its minimum, is smaller where the screen has no room for that.
struct Size {
    int width;
    int height;
};

struct Color {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

/// One file of the page.
struct Asset {
    std::string path;  ///< begins with "/"
    std::string media_type;
    std::string content;
};

/// Everything that a window can show. It loads nothing but these assets, can't be led to another
/// page, and stores nothing on disk.
struct Page {
    std::string start_path;
    std::string security_policy;
    std::vector<Asset> assets;
};

struct WindowSettings {
    std::string title;
    Size size;
    Size minimum_size;
    Color background;
    Page page;
};

/// Called exactly once, on any thread, with a command's result or failure.
using Responder = absl::AnyInvocable<void(Result<json::value>)>;

/// What the page asks for with `window.copperleaf.invoke(command, args)`.
struct PageCall {
    std::string command;
    json::value args;
    Responder respond;  ///< settles the page's promise, unless the window is gone by then
};

enum class WindowEvent {
    close_requested,  ///< the window stays unless its owner destroys it, which the handler may do
};

struct WindowHandlers {
    std::function<void(WindowEvent)> on_event;
    std::function<void(PageCall)> on_call;
};

/// A window filled by a web view. Destroying the object closes it and ends the view's processes.
class Window {
public:
    virtual ~Window() = default;

    /// Shows the window, unminimises it and gives it the focus.
    virtual void present() = 0;
};

}  // namespace copperleaf
