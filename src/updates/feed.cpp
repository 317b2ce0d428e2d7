#include "updates/feed.hpp"

#include <chrono>
#include <map>

#include "base/text.hpp"
#include "base/time.hpp"
#include "config/normalize.hpp"

namespace copperleaf {
namespace {

using namespace std::chrono_literals;

constexpr UpdateFailure transfer_failed{UpdateErrorKind::network, "无法完整获取更新，请检查网络后重新检查版本"};
constexpr UpdateFailure invalid_feed{UpdateErrorKind::policy, "更新信息无效，请稍后重试或联系服务端管理员"};

/// One of the two things that are fetched.
struct Resource {
    std::string_view media_type;
    std::chrono::seconds timeout;
    std::size_t max_bytes;
    UpdateFailure local_failure;  ///< when it can't even be asked for
};

constexpr std::size_t mebibyte = std::size_t{1} << 20U;
constexpr Resource feed_resource{"application/json", 20s, mebibyte, invalid_feed};
constexpr Resource package_resource{"application/octet-stream",
                                    180s,
                                    256 * mebibyte,
                                    {UpdateErrorKind::install, "更新未安装成功；请重试，或从当前服务端下载完整安装包"}};

/// An answer that succeeded and has its whole body.
UpdateResult<HttpAnswer> fetch(const Resource& resource, const Url& url, ProgressCallback on_progress = {}) {
    const HttpSettings settings{
        .connect_timeout = resource.timeout,
        .total_timeout = resource.timeout,
        .headers = {fmt::format("Accept: {}", resource.media_type),
                    fmt::format("User-Agent: {}-Updater/{}", product::name, product::version)},
    };
    TRY_ASSIGN(auto client, or_failure(HttpClient::create(settings), resource.local_failure));
    auto answer =
        client.send({.url = url, .max_answer_bytes = resource.max_bytes, .on_progress = std::move(on_progress)});
    if (!answer || !answer->succeeded() || !answer->body) {
        return tl::unexpected(transfer_failed);
    }
    return *std::move(answer);
}

struct PackageEntry {
    Url url;
    std::string signature;
};

Result<void> from_json(const json::value& value, PackageEntry& entry) {
    std::string address;
    TRY(read_members(value, {required_member("url", address), required_member("signature", entry.signature)}));
    auto url = Url::parse(address);
    if (!url) {
        return fail("invalid package address");
    }
    entry.url = *std::move(url);
    return {};
}

Result<Version> read_version(const json::value& feed) {
    std::optional<std::string> version;
    std::optional<std::string> name;
    TRY(read_members(feed, {optional_member("version", version), optional_member("name", name)}));
    auto text = version.value_or(name.value_or(""));
    text.erase(0, text.find_first_not_of('v'));
    auto parsed = Version::parse(text);
    if (!parsed) {
        return fail("invalid version");
    }
    return *std::move(parsed);
}

Result<void> check_publication_date(const json::value& feed) {
    std::optional<std::string> date;
    TRY(read_members(feed, {optional_member("pub_date", date)}));
    if (date && !parse_rfc3339(*date)) {
        return fail("invalid publication date");
    }
    return {};
}

Result<std::optional<std::string>> read_notes(const json::value& feed) {
    constexpr std::size_t max_chars = 4000;
    std::optional<std::string> notes;
    TRY(read_members(feed, {optional_member("notes", notes)}));
    if (notes) {
        notes->resize(truncate_chars(*notes, max_chars).size());
    }
    return notes;
}

using PackagesByTarget = std::map<std::string, PackageEntry>;

Result<PackagesByTarget> read_platforms(const json::value& platforms) {
    if (!platforms.is_object()) {
        return wrong_json_type(platforms, "an object");
    }
    PackagesByTarget packages;
    for (const auto& [target, entry] : platforms.get_object()) {
        TRY(from_json(entry, packages[target]));
    }
    return packages;
}

/// The package for this platform. None when the feed lists packages by platform, and this isn't one.
Result<std::optional<PackageEntry>> read_package_entry(const json::value& feed) {
    std::optional<const json::value*> platforms;
    TRY(read_members(feed, {optional_member("platforms", platforms)}));
    if (!platforms) {
        PackageEntry for_all;
        TRY(from_json(feed, for_all));
        return for_all;
    }
    TRY_ASSIGN(const auto packages, read_platforms(**platforms));
    for (const std::string_view bundle_suffix : {"-app", ""}) {
        const auto found =
            packages.find(fmt::format("{}-{}{}", product::update_os, product::update_arch, bundle_suffix));
        if (found != packages.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

bool is_in_update_folder(const Url& url, const Url& server) {
    return require_https_server(url.text()) && url.same_origin(server) &&
           url.path.starts_with(server.join("downloads/updates/").path);
}

}  // namespace

Result<Url> require_https_server(std::string_view text) {
    TRY_ASSIGN(auto server, normalize_server_url(text));
    if (server.scheme != "https") {
        return fail("软件更新需要 HTTPS 服务端地址");
    }
    return server;
}

UpdateResult<std::optional<Release>> parse_feed(std::string_view text) {
    TRY_ASSIGN(const auto feed, or_failure(parse_json(text), invalid_feed));
    TRY_ASSIGN(const auto version, or_failure(read_version(feed), invalid_feed));
    TRY_ASSIGN(const auto notes, or_failure(read_notes(feed), invalid_feed));
    TRY(or_failure(check_publication_date(feed), invalid_feed));
    if (version <= running_version()) {
        return std::nullopt;
    }
    TRY_ASSIGN(const auto entry, or_failure(read_package_entry(feed), invalid_feed));
    if (!entry) {
        return tl::unexpected(UpdateFailure{UpdateErrorKind::unsupported, "服务端暂未提供当前平台的应用内更新"});
    }
    return Release{.version = version, .notes = notes, .url = entry->url, .signature = entry->signature};
}

UpdateResult<std::optional<Release>> fetch_release(const Url& server) {
    constexpr int no_content = 204;
    const auto path = fmt::format("api/updates/{}/{}/{}", product::update_os, product::update_arch, product::version);
    TRY_ASSIGN(const auto answer, fetch(feed_resource, server.join(path)));
    return answer.status == no_content ? std::nullopt : parse_feed(*answer.body);
}

UpdateResult<void> check_release(const Release& release, const Url& server, const ClientPolicy& policy) {
    if (!parse_server_version(release.version.text()) || !policy.accepts(release.version)) {
        return tl::unexpected(
            UpdateFailure{UpdateErrorKind::policy, "服务端更新包低于要求的最低版本，请联系管理员后重试"});
    }
    if (!is_in_update_folder(release.url, server)) {
        return tl::unexpected(UpdateFailure{UpdateErrorKind::policy, "更新下载地址不属于当前 HTTPS 服务端，已停止"});
    }
    return {};
}

UpdateResult<std::string> download_package(const Release& release, ProgressCallback on_progress) {
    TRY_ASSIGN(auto answer, fetch(package_resource, release.url, std::move(on_progress)));
    return *std::move(answer.body);
}

}  // namespace copperleaf
