#include "base/url.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/core.h>

#include "base/ascii.hpp"
#include "base/percent_encoding.hpp"
#include "base/text.hpp"
#include "base/url_host.hpp"

namespace copperleaf {
namespace {

constexpr auto npos = std::string_view::npos;

// What each component encodes besides controls and everything beyond ASCII.
constexpr std::string_view fragment_set = " \"<>`";
constexpr std::string_view query_set = " \"#<>";
constexpr std::string_view special_query_set = " \"#<>'";
constexpr std::string_view path_set = " \"#<>?`{}";
constexpr std::string_view userinfo_set = " \"#<>?`{}/:;=@[\\]^|";
constexpr std::string_view form_set = "\"#<>?`{}/:;=@[\\]^|$%&+,!'()~";

/// The schemes whose URLs have a domain or address as host, and take "\" for "/".
struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> default_port;
};
constexpr std::array<SpecialScheme, 6> special_schemes{
    {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", std::nullopt}}};

const SpecialScheme* find_special(std::string_view scheme) {
    const auto* found = std::ranges::find(special_schemes, scheme, &SpecialScheme::name);
    return found == special_schemes.end() ? nullptr : found;
}

std::string without_stray_spacing(std::string_view text) {
    const auto is_edge_spacing = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && is_edge_spacing(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_edge_spacing(text.back())) {
        text.remove_suffix(1);
    }
    std::string cleaned(text);
    std::erase_if(cleaned, [](char c) { return is_one_of(c, "\t\n\r"); });
    return cleaned;
}

/// Takes everything before the first of `delimiters`, or the whole text.
std::string_view take_until(std::string_view& text, std::string_view delimiters) {
    const auto taken = text.substr(0, text.find_first_of(delimiters));
    text.remove_prefix(taken.size());
    return taken;
}

/// Cuts the text at the first `delimiter`, and returns what followed it, encoded.
std::optional<std::string> take_suffix(std::string_view& text, char delimiter, std::string_view encode_set) {
    const auto position = text.find(delimiter);
    if (position == npos) {
        return std::nullopt;
    }
    auto suffix = percent_encode(text.substr(position + 1), encode_set);
    text = text.substr(0, position);
    return suffix;
}

std::optional<std::string> take_scheme(std::string_view& text) {
    const auto scheme = take_until(text, ":");
    const auto allowed = [](char c) { return is_ascii_alphanumeric(c) || is_one_of(c, "+-."); };
    if (!consume_prefix(text, ":") || scheme.empty() || !is_ascii_letter(scheme.front()) ||
        !std::ranges::all_of(scheme, allowed)) {
        return std::nullopt;
    }
    return ascii_lower(scheme);
}

bool read_authority(std::string_view authority, const SpecialScheme* special, Url& url) {
    const bool is_bare = authority.empty();
    if (const auto at = authority.rfind('@'); at != npos) {
        auto userinfo = authority.substr(0, at);
        url.password = take_suffix(userinfo, ':', userinfo_set).value_or("");
        url.username = percent_encode(userinfo, userinfo_set);
        authority.remove_prefix(at + 1);
    }

    const auto colon = authority.find(':', authority.starts_with('[') ? authority.find(']') : 0);
    if (colon != npos && colon + 1 < authority.size()) {
        url.port = parse_integer<std::uint16_t>(authority.substr(colon + 1));
        if (!url.port) {
            return false;
        }
        if (special != nullptr && url.port == special->default_port) {
            url.port.reset();
        }
    }

    const auto host = authority.substr(0, colon);
    url.host = special != nullptr ? parse_host(host) : parse_opaque_host(host);
    return url.host && (is_bare || !host.empty());
}

/// A file URL has neither account nor port, and its host may be empty.
bool read_file_host(std::string_view& text, Url& url) {
    url.host = "";
    if (text.size() < 2 || !is_one_of(text[0], "/\\") || !is_one_of(text[1], "/\\")) {
        return true;
    }
    auto rest = text.substr(2);
    const auto host = take_until(rest, "/\\");
    const bool is_drive = host.size() == 2 && is_ascii_letter(host[0]) && is_one_of(host[1], ":|");
    text = is_drive ? text.substr(1) : rest;
    if (!host.empty() && !is_drive) {
        url.host = parse_host(host);
    }
    return url.host.has_value();
}

std::string resolve_path(std::string_view text, std::string_view separators) {
    if (!text.empty() && is_one_of(text.front(), separators)) {
        text.remove_prefix(1);
    }
    std::string path;
    while (true) {
        const auto segment = take_until(text, separators);
        const auto decoded = percent_decode(segment);
        if (decoded == ".." && !path.empty()) {
            path.erase(path.rfind('/'));
        }
        if (decoded != "." && decoded != "..") {
            path += '/' + percent_encode(segment, path_set);
        } else if (text.empty()) {
            path += '/';
        }
        if (text.empty()) {
            return path;
        }
        text.remove_prefix(1);
    }
}

bool read_special_body(std::string_view text, const SpecialScheme& special, Url& url) {
    constexpr std::string_view separators = "/\\";
    bool valid = false;
    if (special.name == "file") {
        valid = read_file_host(text, url);
    } else {
        text.remove_prefix(std::min(text.find_first_not_of(separators), text.size()));
        valid = read_authority(take_until(text, separators), &special, url);
    }
    url.path = resolve_path(text, separators);
    return valid;
}

bool read_other_body(std::string_view text, Url& url) {
    if (consume_prefix(text, "//") && !read_authority(take_until(text, "/"), nullptr, url)) {
        return false;
    }
    url.path = text.starts_with('/') ? resolve_path(text, "/") : percent_encode(text, "");
    return true;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    const auto cleaned = without_stray_spacing(text);
    std::string_view rest = cleaned;
    auto scheme_name = take_scheme(rest);
    if (!scheme_name) {
        return std::nullopt;
    }
    Url url{.scheme = *std::move(scheme_name)};
    const auto* special = find_special(url.scheme);
    url.fragment = take_suffix(rest, '#', fragment_set);
    url.query = take_suffix(rest, '?', special != nullptr ? special_query_set : query_set);
    if (special != nullptr ? !read_special_body(rest, *special, url) : !read_other_body(rest, url)) {
        return std::nullopt;
    }
    return url;
}

std::string Url::text() const {
    std::string text = scheme + ':';
    if (host) {
        text += "//";
        if (!username.empty() || !password.empty()) {
            text += username + (password.empty() ? "" : ":") + password + '@';
        }
        text += *host + (port ? fmt::format(":{}", *port) : "");
    } else if (path.starts_with("//")) {
        text += "/.";  // or the path would read as a host
    }
    return text + path + (query ? '?' + *query : "") + (fragment ? '#' + *fragment : "");
}

Url Url::join(std::string_view relative_path) const {
    Url joined = *this;
    joined.path.erase(joined.path.rfind('/') + 1);
    joined.path += relative_path;
    joined.query.reset();
    joined.fragment.reset();
    return joined;
}

bool Url::same_origin(const Url& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
}

std::string form_urlencode(std::string_view text) {
    auto encoded = percent_encode(text, form_set);
    std::ranges::replace(encoded, ' ', '+');
    return encoded;
}

}  // namespace copperleaf
