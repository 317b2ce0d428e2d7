#include "base/uuid.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/text.hpp"

namespace copperleaf {
namespace {

constexpr std::size_t digit_count = 32;

std::string hyphenate(std::string_view digits) {
    return fmt::format("{}-{}-{}-{}-{}", digits.substr(0, 8), digits.substr(8, 4), digits.substr(12, 4),
                       digits.substr(16, 4), digits.substr(20));
}

}  // namespace

std::string random_uuid() {
    std::random_device random;
    std::array<std::uint8_t, digit_count / 2> bytes{};
    std::ranges::generate(bytes, [&] { return static_cast<std::uint8_t>(random()); });
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // the standard variant
    return hyphenate(fmt::format("{:02x}", fmt::join(bytes, "")));
}

std::optional<std::string> normalize_uuid(std::string_view text) {
    const auto lowered = ascii_lower(text);
    std::string_view body = lowered;
    if (body.starts_with('{') && body.ends_with('}')) {
        body = body.substr(1, body.size() - 2);
    } else {
        consume_prefix(body, "urn:uuid:");
    }

    std::string digits(body);
    std::erase(digits, '-');
    if (digits.size() != digit_count || !std::ranges::all_of(digits, is_ascii_hex_digit)) {
        return std::nullopt;
    }
    auto uuid = hyphenate(digits);
    if (body != uuid && lowered != digits) {
        return std::nullopt;
    }
    return uuid;
}

}  // namespace copperleaf
