#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text is UTF-8 throughout the program. A "character" is a Unicode scalar value, and white space is
// Unicode's White_Space property.

namespace copperleaf {

std::string_view trim_start(std::string_view text);
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);

std::size_t count_chars(std::string_view text);

/// The first `count` characters, with no mark that something was cut.
std::string_view truncate_chars(std::string_view text, std::size_t count);

/// What follows the first `count` characters.
std::string_view skip_chars(std::string_view text, std::size_t count);

/// Whether the text holds a C0 or C1 control character, or DEL.
bool has_control_char(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

/// Puts U+FFFD in place of each invalid sequence.
std::string to_valid_utf8(std::string_view bytes);

/// Full Unicode lower-casing, the same in every locale.
std::string to_lower(std::string_view text);

/// Turns each CR LF into LF. A lone CR stays.
std::string normalize_newlines(std::string_view text);

/// Trims the text, and turns each run of white space in it into one space.
std::string collapse_white_space(std::string_view text);

/// The text's beginnings that end with one of its first `count` characters that aren't white space,
/// each trimmed, shortest first. The last is the whole text trimmed if it has no more such characters.
std::vector<std::string_view> beginnings(std::string_view text, std::size_t count);

/// Removes `prefix` from the text if it is there, and tells whether it was.
bool consume_prefix(std::string_view& text, std::string_view prefix);

/// The pieces between separators, empty ones included; always at least one.
std::vector<std::string_view> split(std::string_view text, char separator);

/// Reads digits and nothing else, with a leading "-" for signed types. None if they don't fit.
template <class Integer>
std::optional<Integer> parse_integer(std::string_view text, int base = 10) {
    Integer value{};
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value, base);
    if (parsed.ec != std::errc() || parsed.ptr != end) {
        return std::nullopt;
    }
    return value;
}

/// A decimal `parse_integer` that also accepts a leading "+".
template <class Integer>
std::optional<Integer> parse_decimal(std::string_view text) {
    if (consume_prefix(text, "+") && text.starts_with('-')) {
        return std::nullopt;
    }
    return parse_integer<Integer>(text);
}

}  // namespace copperleaf
