#include "config/normalize.hpp"

#include <algorithm>
#include <set>

#include "base/ascii.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace copperleaf {
namespace {

bool is_loopback(const Url& url) {
    return url.host == "localhost" || url.host == "127.0.0.1" || url.host == "[::1]";
}

bool starts_with_drive(std::string_view path) {
    return skip_chars(path, 1).starts_with(':');
}

}  // namespace

Result<Url> normalize_server_url(std::string_view text) {
    constexpr std::size_t max_bytes = 4096;
    constexpr auto too_long = "服务端地址过长";
    if (text.size() > max_bytes) {
        return fail(too_long);
    }
    auto url = Url::parse(trim(text));
    if (!url) {
        return fail("服务端地址无效");
    }
    if (!url->username.empty() || !url->password.empty() || url->query || url->fragment) {
        return fail("服务端地址不能包含账号、密码、查询参数或片段");
    }
    if (url->scheme != "https" && !(url->scheme == "http" && is_loopback(*url))) {
        return fail("公网服务端必须使用 HTTPS；HTTP 仅允许本机回环地址");
    }
    if (!url->path.ends_with('/')) {
        url->path += '/';
    }
    if (url->text().size() > max_bytes) {  // encoding makes it longer, and what is stored must pass again
        return fail(too_long);
    }
    return *std::move(url);
}

std::string normalize_path(std::string_view text) {
    return normalize_spelling(canonical_path_text(text).value_or(std::string(text)));
}

std::string normalize_spelling(std::string_view text) {
    std::string path(text);
    std::ranges::replace(path, '\\', '/');

    // Sessions recorded on Windows may name their folder with a verbatim prefix.
    if (std::string_view rest = path; consume_prefix(rest, "//?/")) {
        const bool is_share = consume_prefix(rest, "UNC/");
        path = (is_share ? "//" : "") + std::string(rest);
    }

    const auto is_root = [&path] { return path == "/" || (starts_with_drive(path) && skip_chars(path, 2) == "/"); };
    while (path.ends_with('/') && !is_root()) {
        path.pop_back();
    }
    return starts_with_drive(path) ? to_lower(path) : path;
}

std::vector<std::string> normalize_keywords(const std::vector<std::string>& keywords) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const auto& entry : keywords) {
        const auto keyword = trim(entry);
        if (!keyword.empty() && seen.insert(ascii_lower(keyword)).second) {
            kept.emplace_back(keyword);
        }
    }
    return kept;
}

}  // namespace copperleaf
