#include "service/prompts.hpp"

#include "service/scan.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

class Prompts : public ArchiveFixture {
protected:
    void collect() {
        save();
        must(scan_exclusive(service));
    }

    Texts found(const PromptQuery& query) {
        const auto page = must(list_prompts(service, query));
        Texts previews;
        for (const auto& item : page.items) {
            previews.push_back(item.preview);
        }
        EXPECT_EQ(page.total, previews.size());
        return previews;
    }
};

TEST_F(Prompts, ComeFortyToAPageNewestFirst) {
    EXPECT_EQ(must(list_prompts(service, {.page = 7})).page, 1U);
    for (int index = 1; index <= 81; ++index) {
        type({std::to_string(index)});
    }
    collect();
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "page 1 of 81: 40 from 81"}, {2, "page 2 of 81: 40 from 41"}, {UINT32_MAX, "page 3 of 81: 1 from 1"}};
    for (const auto& [wanted, outcome] : cases) {
        const auto page = must(list_prompts(service, {.page = wanted}));
        EXPECT_EQ(fmt::format("page {} of {}: {} from {}", page.page, page.total, page.items.size(),
                              page.items.at(0).preview),
                  outcome);
    }
}

TEST_F(Prompts, OfOneMillisecondAreOrderedByIdAcrossPages) {
    std::string lines;
    for (int index = 0; index < 130; ++index) {
        lines += event_line(std::to_string(index), ago(absl::Seconds(index / 50)));
    }
    codex.write_session("s1", shop, lines);
    collect();
    Texts ids;
    for (std::uint32_t page = 1; page <= 4; ++page) {
        for (const auto& item : must(list_prompts(service, {.page = page})).items) {
            ids.push_back(item.id);
        }
    }
    EXPECT_EQ(ids, rows("id", "prompts ORDER BY ts_ms DESC,id"));
}

TEST_F(Prompts, AreFilteredWhileTheSummaryCountsThemAll) {
    config.conversations = {{"s2", "Talk", true, all_history}};
    type({"Fix 100%", "Ωmega", "Fix 100%"});
    type({"a\0 fix"s}, "s2", notes);
    collect();

    EXPECT_THAT(found({.search = "FIX"}), ElementsAre("a\0 fix"s, "Fix 100%", "Fix 100%"));
    EXPECT_THAT(found({.status = "pending", .search = "%"}), ElementsAre("Fix 100%"));
    EXPECT_THAT(found({.search = "ωmega"}), ElementsAre());
    EXPECT_THAT(found({.search = "title of S2"}), ElementsAre("a\0 fix"s));
    EXPECT_THAT(found({.project = notes + "/"s}), ElementsAre("a\0 fix"s));
    EXPECT_THAT(found({.session_id = "s1", .status = "pending"}), ElementsAre("Ωmega", "Fix 100%"));
    EXPECT_THAT(found({.status = "duplicate"}), ElementsAre("Fix 100%"));
    EXPECT_THAT(found({.status = "unheard of"}), ElementsAre());

    const auto summary = must(list_prompts(service, {.search = repeat("x", 1000)})).summary;
    EXPECT_EQ(std::pair(summary.pending, summary.duplicate), std::pair(3UL, 1UL));
    EXPECT_EQ(error_of(list_prompts(service, {.search = repeat("x", 1001)})), "搜索内容过长");
    EXPECT_EQ(error_of(list_prompts(service, {.session_id = repeat("x", 1025)})), "对话 ID 过长");
}

TEST_F(Prompts, ShowTheirWholeTextPageByPage) {
    const auto first_page = "a\0"s + repeat("长", 65'534);
    type({first_page + "尾", first_page});
    collect();
    const auto id = id_of(first_page + "尾");

    EXPECT_EQ(must(prompt_detail(service, id)).content, first_page + "尾");
    EXPECT_EQ(must(prompt_detail_page(service, id, 0)).detail.content, first_page);
    const auto last = must(prompt_detail_page(service, id, UINT64_MAX));
    EXPECT_EQ(fmt::format("{} {}/{}", last.detail.content, last.page, last.total_pages), "尾 2/2");
    EXPECT_EQ(last.detail.item.preview, "a\0"s + repeat("长", 238));
    EXPECT_EQ(must(prompt_detail_page(service, id_of(first_page), 2)).total_pages, 1U);
}

TEST_F(Prompts, AreHiddenOutsideTheirWindowAndBeforeTheirTime) {
    type({"past"});
    codex.append("s1", event_line("future", now() + absl::Minutes(1)));
    collect();
    EXPECT_THAT(listed(), ElementsAre("past"));

    advance(absl::Minutes(1));
    config.projects[0].lookback_hours = 1;
    save();
    EXPECT_THAT(listed(), ElementsAre("future"));
    EXPECT_EQ(error_of(prompt_detail_page(service, id_of("past"), 1)), "记录超出当前追踪范围或时间窗口");
}

TEST_F(Prompts, AreExcludedAndRestoredWithAllOfTheirText) {
    config.excluded_keywords = {"secret"};
    type({"twice", "twice", "secret"});
    collect();
    const auto decisions = [&] {
        return rows("decision", "prompts JOIN fingerprints USING(fingerprint) ORDER BY ts_ms");
    };

    must(set_excluded(service, Texts{id_of("twice"), "no such id", id_of("secret")}, true));
    EXPECT_THAT(decisions(), ElementsAre("manual_excluded", "manual_excluded", "keyword"));
    exclude("secret", false);
    collect();
    EXPECT_THAT(listed("excluded"), ElementsAre("twice", "twice"));
    exclude("secret");
    EXPECT_EQ(decisions().back(), "manual_excluded");

    EXPECT_EQ(error_of(set_excluded(service, Texts(200), true)), no_error);
    EXPECT_EQ(error_of(set_excluded(service, Texts(201), true)), "请每次选择 1–200 条提示词");
    EXPECT_EQ(error_of(set_excluded(service, {}, true)), "请每次选择 1–200 条提示词");
}

}  // namespace
}  // namespace copperleaf::test
