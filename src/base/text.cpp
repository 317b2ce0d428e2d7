/*
 * Trims, cuts, checks and converts UTF-8 text. Functions that go character by character share
 * `take_char`, which shortens a view from the front and reports malformed bytes as a negative
 * code. Returned views point into the caller's text, which must outlive them.
 */
#include "base/text.hpp"

#include <algorithm>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace copperleaf {
namespace {

bool starts_char(char byte) {
    return !U8_IS_TRAIL(byte);
}

/// Takes one character off a text that is not empty. Negative for an invalid sequence.
inline UChar32 take_char(std::string_view& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t taken = 0;
    UChar32 code = 0;
    // Moves on by at least one byte even when the sequence is invalid, so loops over `take_char`
    // come to an end.
    U8_NEXT(bytes, taken, text.size(), code);
    text.remove_prefix(taken);
    return code;
}

template <class Predicate>
bool any_char(std::string_view text, Predicate matches) {
    while (!text.empty()) {
        if (matches(take_char(text))) {
            return true;
        }
    }
    return false;
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty()) {
        std::size_t last = text.size() - 1;
        // Steps back over trailing bytes to where the last character starts. A no-break space, C2
        // A0, is thus tested whole rather than as a lone A0.
        while (last > 0 && !starts_char(text[last])) {
            --last;
        }
        if (!is_blank(text.substr(last))) {
            break;
        }
        text = text.substr(0, last);
    }
    return text;
}

}  // namespace

std::string_view trim_start(std::string_view text) {
    // `rest` runs one character ahead, and `text` follows only past white space, so the first
    // other character is kept.
    for (auto rest = text; !rest.empty() && u_isUWhiteSpace(take_char(rest)) != 0;) {
        text = rest;
    }
    return text;
}

std::string_view trim(std::string_view text) {
    return trim_end(trim_start(text));
}

bool is_blank(std::string_view text) {
    return trim_start(text).empty();
}

std::size_t count_chars(std::string_view text) {
    // Counts without decoding: "é" has two bytes, but only the first starts a character.
    return static_cast<std::size_t>(std::ranges::count_if(text, starts_char));
}

std::string_view truncate_chars(std::string_view text, std::size_t count) {
    // With fewer than `count` characters nothing is left to skip, and the whole text is returned.
    return text.substr(0, text.size() - skip_chars(text, count).size());
}

std::string_view skip_chars(std::string_view text, std::size_t count) {
    for (; count > 0 && !text.empty(); --count) {
        take_char(text);
    }
    return text;
}

bool has_control_char(std::string_view text) {
    return any_char(text, [](UChar32 code) { return u_isISOControl(code) != 0; });
}

bool is_valid_utf8(std::string_view bytes) {
    return !any_char(bytes, [](UChar32 code) { return code < 0; });
}

std::string to_valid_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    while (!bytes.empty()) {
        const auto before = bytes;
        const bool valid = take_char(bytes) >= 0;
        // The bytes just taken are the difference between the two views.
        text += valid ? before.substr(0, before.size() - bytes.size()) : "\uFFFD";
    }
    return text;
}

std::string to_lower(std::string_view text) {
    std::string lowered;
    // The root locale turns "I" into "i" even where the user's language, such as Turkish, has
    // another rule.
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

std::string normalize_newlines(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size());
    for (auto found = text.find("\r\n"); found != std::string_view::npos; found = text.find("\r\n")) {
        normalized += text.substr(0, found);
        // Drops the CR but leaves the LF at the front, to be copied with what follows.
        text.remove_prefix(found + 1);
    }
    return normalized += text;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (auto found = text.find(separator); found != std::string_view::npos; found = text.find(separator)) {
        pieces.push_back(text.substr(0, found));
        text.remove_prefix(found + 1);
    }
    // The rest after the last separator, possibly empty: "a," gives "a" and "".
    pieces.push_back(text);
    return pieces;
}

std::string collapse_white_space(std::string_view text) {
    std::string collapsed;
    for (text = trim(text); !text.empty();) {
        const auto before = text;
        if (u_isUWhiteSpace(take_char(text)) != 0) {
            collapsed += ' ';
            // Skips the rest of the run. As the text was trimmed first, a run is always followed
            // by another character, and no space ends the result.
            text = trim_start(text);
        } else {
            collapsed += before.substr(0, before.size() - text.size());
        }
    }
    return collapsed;
}

std::vector<std::string_view> beginnings(std::string_view text, std::size_t count) {
    text = trim_start(text);
    std::vector<std::string_view> found;
    for (auto rest = text; !rest.empty() && found.size() < count;) {
        if (u_isUWhiteSpace(take_char(rest)) == 0) {
            // For "a bc" and a count of 2 this adds "a", then "a b". White space adds no entry,
            // but is part of later ones.
            found.push_back(text.substr(0, text.size() - rest.size()));
        }
    }
    return found;
}

bool consume_prefix(std::string_view& text, std::string_view prefix) {
    // An empty prefix counts as present. When the prefix is missing, `text` stays unchanged.
    const bool present = text.starts_with(prefix);
    if (present) {
        text.remove_prefix(prefix.size());
    }
    return present;
}

}  // namespace copperleaf
