/*
 * Runs the product's CMake settings as a script with good and bad values, and looks for acceptance
 * or the right complaint in what it prints.
 */
#include "updates/release_tools.hpp"

namespace copperleaf::test {
namespace {

/// What CMake says to the settings, which are shell words in a folder with the key pair `public` and `secret`.
std::string verdict_on(std::string_view version, std::string_view key) {
    const TemporaryFolder folder;
    // `-W` makes a key without a password, so nothing is prompted for. `|| true` keeps a refusal
    // from failing the shell, for the refusal's text is what the tests read.
    return run_in(folder.path(), fmt::format(R"(
        minisign -G -W -p public -s secret >/dev/null
        cmake -D PROJECT_VERSION={} -D COPPERLEAF_UPDATE_PUBLIC_KEY="{}" -P '{}' 2>&1 && echo accepted || true)",
                                             version, key, PRODUCT_SETTINGS));
}

TEST(BuildSettings, RefuseAKeyThatCouldVerifyNoUpdate) {
    // The second key has carriage returns and a semicolon, which separates list items in CMake, in
    // its first line; both must be tolerated.
    for (const auto* key : {"$(base64 -w0 public)", R"($(sed 's/$/;\r/;2s/;//' public | base64 -w0))"}) {
        EXPECT_EQ(verdict_on("1.0.0", key), "accepted\n") << key;
    }
    for (const auto* key : {
             "",
             "$PWD/public",
             "$(cat public)",
             "$(tail -n 1 public)",
             "$(tail -n 1 public | base64 -w0)",
             "$(base64 public)",
             "$(base64 -w0 public | head -c 120)",
             "$(sed 2s/^RW/RU/ public | base64 -w0)",
             "$(base64 -w0 secret)",
         }) {
        EXPECT_THAT(verdict_on("1.0.0", key), testing::HasSubstr("COPPERLEAF_UPDATE_PUBLIC_KEY must be")) << key;
    }
}

TEST(BuildSettings, RefuseAVersionThatCannotBeCompared) {
    // Too few parts, too many, and a leading zero.
    for (const auto* version : {"1.0", "1.0.0.1", "2027.01.0"}) {
        EXPECT_THAT(verdict_on(version, "$(base64 -w0 public)"), testing::HasSubstr("VERSION must be")) << version;
    }
}

}  // namespace
}  // namespace copperleaf::test
