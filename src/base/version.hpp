#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace copperleaf {

/// A Semantic Versioning 2.0.0 version. Build metadata is the last tie-break of the order, so two
/// versions are equal only when they are written alike.
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;

    static std::optional<Version> parse(std::string_view text);
    std::string text() const;

    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version&) const = default;
};

}  // namespace copperleaf
