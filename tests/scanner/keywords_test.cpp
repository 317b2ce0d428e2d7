#include "scanner/keywords.hpp"

#include <algorithm>
#include <random>

#include "base/ascii.hpp"
#include "scanner/keyword_matcher.hpp"
#include "service/scan.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using testing::ElementsAre;
using Keywords = ArchiveFixture;

TEST(KeywordMatcher, AgreesWithSearchingForEachKeyword) {
    std::minstd_rand random(1);
    const auto text_of = [&](std::size_t length) {
        std::string text(length, ' ');
        std::ranges::generate(text, [&] { return "abAB\xC3\xE3"[random() % 6]; });
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        const Texts keywords{text_of(2 + random() % 3), text_of(3 + random() % 3), text_of(6)};
        const auto text = text_of(12);
        const bool found = std::ranges::any_of(keywords, [&](const std::string& keyword) {
            return ascii_lower(text).find(ascii_lower(keyword)) != std::string::npos;
        });
        ASSERT_EQ(KeywordMatcher(keywords).matches(text), found) << round;
    }
}

TEST_F(Keywords, ExcludeOnceAndNeverOverruleTheUser) {
    save();
    type({"my PLAN today", "planned, but restored", "plan, excluded by hand", "école", std::string("a\0 密码", 9)},
         "s1");
    type({"my PLAN today"}, "s2");
    type({"plain", "ＡＰＩ 和数据\n库"}, "s3");
    must(scan_exclusive(service));
    exclude("planned, but restored", false);
    exclude("plan, excluded by hand");

    EXPECT_EQ(must(apply_keyword_exclusions(db, {"  "}, now())), 0U);
    EXPECT_EQ(must(apply_keyword_exclusions(db, {" Plan ", "École", "密码", "API", "数据库"}, now())), 2U);
    EXPECT_THAT(
        rows("excluded,decision", "prompts JOIN fingerprints USING(fingerprint) ORDER BY ts_ms"),
        ElementsAre("1|keyword", "0|manual_allowed", "1|manual_excluded", "0|", "1|keyword", "1|keyword", "0|", "0|"));
    EXPECT_THAT(rows("session_id", "keyword_sessions ORDER BY 1"), ElementsAre("s1", "s2"));

    // The scan that follows has no keywords, and lifts nothing.
    must(scan_exclusive(service));
    EXPECT_THAT(listed("pending"), ElementsAre("planned, but restored", "école", "plain", "ＡＰＩ 和数据\n库"));
}

}  // namespace
}  // namespace copperleaf::test
