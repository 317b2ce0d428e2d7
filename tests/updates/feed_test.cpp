/*
 * Checks how an update feed is turned into an offer and which package addresses are accepted.
 * `offer_of` flattens the three outcomes of `parse_feed` (a release, no release, a failure) into
 * one string, so that a table can hold them all. `check_release` is tested apart from it, with
 * releases built by hand.
 */
#include "updates/feed.hpp"

#include "support/results.hpp"

namespace copperleaf::test {
namespace {

constexpr auto invalid = "更新信息无效，请稍后重试或联系服务端管理员";

/// The offered version and signature, "none", or the failure's message. TARGET stands for this platform.
std::string offer_of(std::string feed) {
    const std::string_view placeholder = "TARGET";
    // Searches from the start each time, and ends because the replacement doesn't contain the
    // placeholder.
    for (auto at = feed.find(placeholder); at != std::string::npos; at = feed.find(placeholder)) {
        feed.replace(at, placeholder.size(), fmt::format("{}-{}", product::update_os, product::update_arch));
    }
    const auto release = parse_feed(feed);
    if (!release) {
        return std::string(release.error().message);
    }
    // The result holds an optional: empty means a valid feed without anything newer.
    return *release ? (*release)->version.text() + " " + (*release)->signature : "none";
}

TEST(UpdateFeed, OffersANewerVersionWithThePackageForThisPlatform) {
    // The cases fix an order of preference: `version` before `name`, the platform's entry before
    // the top level, and its `-app` entry before the plain one. If `platforms` has entries but
    // none for this platform, the top-level package isn't used instead. An older version gives
    // "none" even with no package, while a broken entry for another platform spoils the whole
    // feed.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"version":"vv9000.0.0","url":"https://a/","signature":"top","notes":null,"more":1})", "9000.0.0 top"},
        {R"({"name":"9000.0.0","url":"https://a/","signature":"top","pub_date":"2026-03-05T08:00:00+08:00"})",
         "9000.0.0 top"},
        {R"({"version":"9000.0.0","url":"https://a/","signature":"top",
             "platforms":{"TARGET":{"url":"https://a/","signature":"ours"}}})",
         "9000.0.0 ours"},
        {R"({"version":"9000.0.0","platforms":{"TARGET":{"url":"https://a/","signature":"plain"},
                                            "TARGET-app":{"url":"https://a/","signature":"app"}}})",
         "9000.0.0 app"},
        {R"({"version":"9000.0.0","url":"https://a/","signature":"top",
             "platforms":{"other-cpu":{"url":"https://a/","signature":"theirs"}}})",
         "服务端暂未提供当前平台的应用内更新"},
        {fmt::format(R"({{"version":"{}","url":"https://a/","signature":"top"}})", product::version), "none"},
        {R"({"version":"0.1.0","platforms":{}})", "none"},
        {R"({"version":"9.0","url":"https://a/","signature":"top"})", invalid},
        {R"({"url":"https://a/","signature":"top"})", invalid},
        {R"({"version":"9000.0.0","url":"https://a/"})", invalid},
        {R"({"version":"9000.0.0","url":"downloads/updates/a","signature":"top"})", invalid},
        {R"({"version":"9000.0.0","url":"https://a/","signature":"top","pub_date":"today"})", invalid},
        {R"({"version":"9000.0.0","platforms":{"other-cpu":{"signature":"theirs"}}})", invalid},
        {R"({"version":"9000.0.0","platforms":[]})", invalid},
        {"[]", invalid},
        {"", invalid},
    };
    for (const auto& [feed, expected] : cases) {
        EXPECT_EQ(offer_of(feed), expected) << feed;
    }
}

TEST(UpdateFeed, CutsTheNotesByCharacters) {
    // Each character takes three bytes in UTF-8, so a cut at 4000 bytes would leave 1333 of them
    // and split the next. The signature may be empty here, though a missing one makes the feed
    // invalid.
    const json::object feed{
        {"version", "9000.0.0"}, {"url", "https://a/"}, {"signature", ""}, {"notes", repeat("新", 4001)}};
    EXPECT_EQ(parse_feed(json::serialize(feed)).value().value().notes, repeat("新", 4000));
}

TEST(UpdateFeed, APackageMustLieInTheServersOwnUpdateFolder) {
    const auto is_accepted = [](std::string_view address) {
        // The address has to parse first, so a refusal comes from `check_release`.
        const Release release{.version = {.major = 1}, .url = Url::parse(address).value()};
        return check_release(release, Url::parse("https://host.test/base/").value(), {"1.0.0"}).has_value();
    };
    // Upper case in the host, the default port and a `..` that stays inside the folder make no
    // difference.
    EXPECT_TRUE(is_accepted("https://HOST.test:443/base/downloads/updates/old/../1.0.0.tar.gz"));
    // Each address departs from the accepted form in one respect, such as scheme, port, host,
    // user, base path, a way out of the folder in some spelling, or something after the path.
    // `updates-of-users` shows that comparing the beginning of the text isn't enough without the
    // slash.
    for (const auto* address : {
             "http://host.test/base/downloads/updates/p",
             "https://host.test:8443/base/downloads/updates/p",
             "https://host.test.evil.test/base/downloads/updates/p",
             "https://evil.test\\@host.test/base/downloads/updates/p",
             "https://user@host.test/base/downloads/updates/p",
             "https://host.test/downloads/updates/p",
             "https://host.test/base/downloads/updates-of-users/p",
             "https://host.test/base/downloads/updates/../p",
             "https://host.test/base/downloads/updates/%2e%2E/p",
             "https://host.test/base/downloads/updates/..\\p",
             "https://host.test/base/downloads/updates/p?",
             "https://host.test/base/downloads/updates/p#part",
         }) {
        EXPECT_FALSE(is_accepted(address)) << address;
    }
}

}  // namespace
}  // namespace copperleaf::test
