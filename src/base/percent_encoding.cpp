/*
 * Writes chosen bytes as `%` and two hexadecimal digits, and turns such escapes back into bytes.
 */
#include "base/percent_encoding.hpp"

#include <fmt/core.h>

#include "base/ascii.hpp"
#include "base/text.hpp"

namespace copperleaf {

std::string percent_encode(std::string_view text, std::string_view also) {
    std::string encoded;
    for (const char c : text) {
        // A `%` passes unescaped unless `also` lists it, which it must for `percent_decode` to
        // restore any text exactly.
        if ((is_ascii_visible(c) || c == ' ') && !is_one_of(c, also)) {
            encoded += c;
        } else {
            encoded += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
    return encoded;
}

std::string percent_decode(std::string_view text) {
    constexpr std::size_t escape_length = 3;
    std::string decoded;
    while (!text.empty()) {
        const bool has_room = text.front() == '%' && text.size() >= escape_length;
        // `%41%4` becomes `A%4`: the last escape is too short, so its `%` is copied alone.
        const auto byte = has_room ? parse_integer<unsigned char>(text.substr(1, 2), 16) : std::nullopt;
        decoded += byte ? static_cast<char>(*byte) : text.front();
        text.remove_prefix(byte ? escape_length : 1);
    }
    return decoded;
}

}  // namespace copperleaf
