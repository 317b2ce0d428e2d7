#include "base/version.hpp"

#include "support/results.hpp"

namespace copperleaf::test {
namespace {

TEST(Version, SortsByNumbersThenPreReleaseThenBuild) {
    const std::vector<std::string> ascending{
        "0.9.0",       "0.10.0",        "1.0.0-2",          "1.0.0-11",   "1.0.0-99999999999999999999999",
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-rc-1", "1.0.0",
        "1.0.0+0",     "1.0.0+2",       "1.0.0+02",         "1.0.0+10",   "1.0.0+a-b",
        "1.0.1"};
    for (std::size_t index = 1; index < ascending.size(); ++index) {
        const auto higher = Version::parse(ascending[index]).value();
        EXPECT_TRUE(Version::parse(ascending[index - 1]).value() < higher) << ascending[index];
        EXPECT_EQ(higher.text(), ascending[index]);
    }
}

TEST(Version, RefusesLooseForms) {
    for (const char* text : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", " 1.2.3", "v1.2.3", "1.2.3-", "1.2.3-01",
                             "1.2.3-a..b", "1.2.3+", "1.2.3+a+b", "18446744073709551616.0.0"}) {
        EXPECT_FALSE(Version::parse(text)) << text;
    }
}

}  // namespace
}  // namespace copperleaf::test
