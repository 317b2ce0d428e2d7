#pragma once

#include <string>
#include <string_view>

#include <gio/gio.h>

namespace copperleaf {

/// Chooses GTK's input module for as long as the object lives, because GTK's own choice is often XIM.
/// That module gives the web view an X window of its own, which WebKit never paints without
/// acceleration: the page would freeze at the first click into a text field.
class InputMethodChoice {
public:
    /// GTK prefers this variable to anything that a program says, so it has to be unset.
    static constexpr auto* variable = "GTK_IM_MODULE";

    /// `requested` is what the variable held.
    explicit InputMethodChoice(std::string_view requested);
    InputMethodChoice(const InputMethodChoice&) = delete;
    InputMethodChoice& operator=(const InputMethodChoice&) = delete;
    ~InputMethodChoice();

private:
    void apply(bool fcitx_runs) const;

    std::string requested_;
    std::string configured_;
    guint fcitx_watch_;
};

}  // namespace copperleaf
