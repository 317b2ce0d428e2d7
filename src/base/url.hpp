#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace copperleaf {

/// An absolute URL as the WHATWG URL Standard reads it. Every field is in its written form: lower
/// case, percent-encoded and free of dot segments wherever the standard says so.
struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;    ///< an IPv6 address keeps its brackets
    std::optional<std::uint16_t> port;  ///< none for the scheme's default
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    /// None for what the standard refuses. `file:` paths don't get its drive-letter rules.
    static std::optional<Url> parse(std::string_view text);

    std::string text() const;

    /// Resolves a plain relative path, one that needs no encoding and has no dot segments.
    Url join(std::string_view relative_path) const;

    bool same_origin(const Url& other) const;
    bool operator==(const Url&) const = default;
};

/// One name or value of `application/x-www-form-urlencoded` text.
std::string form_urlencode(std::string_view text);

}  // namespace copperleaf
