#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// The tests of <cctype>, but independent of the locale and safe for any `char`.

namespace copperleaf {

constexpr bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool is_ascii_letter(char c) {
    return ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z';
}

constexpr bool is_ascii_alphanumeric(char c) {
    return is_ascii_letter(c) || is_ascii_digit(c);
}

constexpr bool is_ascii_hex_digit(char c) {
    return is_ascii_digit(c) || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f');
}

/// Printable and not the space.
constexpr bool is_ascii_visible(char c) {
    return c >= '!' && c <= '~';
}

constexpr bool is_one_of(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

/// Folds A to Z and leaves every other letter as it is.
inline std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), [](char c) { return ascii_lower(c); });
    return lowered;
}

}  // namespace copperleaf
