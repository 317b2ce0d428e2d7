#pragma once

#include <functional>
#include <string>
#include <vector>

namespace copperleaf {

struct TrayItem {
    std::string text;
    std::function<void()> on_chosen;
};

struct TraySettings {
    std::string tooltip;
    std::vector<TrayItem> menu;
};

/// The application's icon in the tray, shown for as long as the object lives. On a desktop without
/// a tray it is simply not seen.
class Tray {
public:
    virtual ~Tray() = default;
};

}  // namespace copperleaf
