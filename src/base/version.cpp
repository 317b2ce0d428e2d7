#include "base/version.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

#include <fmt/core.h>

#include "base/ascii.hpp"
#include "base/text.hpp"

namespace copperleaf {
namespace {

bool is_numeric(std::string_view identifier) {
    return std::ranges::all_of(identifier, is_ascii_digit);
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return is_ascii_alphanumeric(c) || c == '-'; });
}

bool is_unpadded_identifier(std::string_view text) {
    return is_identifier(text) && !(text.size() > 1 && text.starts_with('0') && is_numeric(text));
}

/// Cuts off what follows `mark` into `suffix`. False if one of its identifiers isn't `valid`.
bool take_suffix(std::string_view& text, char mark, bool (*valid)(std::string_view), std::string& suffix) {
    const auto position = text.find(mark);
    if (position == std::string_view::npos) {
        return true;
    }
    suffix = text.substr(position + 1);
    text = text.substr(0, position);
    return std::ranges::all_of(split(suffix, '.'), valid);
}

/// Numbers of any length sort by value and below words, which sort by their bytes.
auto sort_keys(std::string_view identifiers) {
    std::vector<std::tuple<bool, std::size_t, std::string_view, std::size_t>> keys;
    for (const auto identifier : split(identifiers, '.')) {
        if (is_numeric(identifier)) {
            const auto digits = identifier.substr(std::min(identifier.find_first_not_of('0'), identifier.size()));
            keys.emplace_back(false, digits.size(), digits, identifier.size());
        } else {
            keys.emplace_back(true, 0, identifier, 0);
        }
    }
    return keys;
}

auto sort_key(const Version& version) {
    return std::tuple(version.major, version.minor, version.patch, version.pre_release.empty(),
                      sort_keys(version.pre_release), sort_keys(version.build));
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
    Version version;
    if (!take_suffix(text, '+', is_identifier, version.build) ||
        !take_suffix(text, '-', is_unpadded_identifier, version.pre_release)) {
        return std::nullopt;
    }
    const auto numbers = split(text, '.');
    if (numbers.size() != 3 || !std::ranges::all_of(numbers, is_unpadded_identifier)) {
        return std::nullopt;
    }
    const auto first = parse_integer<std::uint64_t>(numbers[0]);
    const auto second = parse_integer<std::uint64_t>(numbers[1]);
    const auto third = parse_integer<std::uint64_t>(numbers[2]);
    if (!first || !second || !third) {
        return std::nullopt;
    }
    std::tie(version.major, version.minor, version.patch) = std::tie(*first, *second, *third);
    return version;
}

std::string Version::text() const {
    return fmt::format("{}.{}.{}{}{}{}{}", major, minor, patch, pre_release.empty() ? "" : "-", pre_release,
                       build.empty() ? "" : "+", build);
}

std::strong_ordering Version::operator<=>(const Version& other) const {
    return sort_key(*this) <=> sort_key(other);
}

}  // namespace copperleaf
