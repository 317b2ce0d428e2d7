#include "base/text.hpp"
#include "service/scan.hpp"
#include "service/upload.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using absl::Hours;
using testing::ElementsAre;

constexpr auto placeholder = "对话 s1";

/// A text that a session opened with, and the title that Codex made of the session's first message:
/// that text, or a longer one that it begins and that lies outside the look-back.
struct Opening {
    const char* name;
    std::string text;
    std::string title;
    bool with_pictures = false;
    std::string first_message;
};

std::ostream& operator<<(std::ostream& out, const Opening& opening) {
    return out << opening.name;
}

const Opening openings[] = {
    {"whole", "私密\r\n计划 ", "私密\r\n计划 "},
    {"cut", repeat("私密计划", 100), repeat("私密计划", 100)},
    {"shortened", "私密\n\n计划，还有下文", "私密 计划…"},
    {"after_pictures", repeat("私密计划", 100), repeat("私密计划", 100), true},
    {"in_browser_context", with_browser_context("私密计划"), with_browser_context("私密计划")},
    {"begun_by_it", "私密计划", "私密计划\r\n还有下文", false, "私密计划\r\n还有下文"},
    {"begun_by_one_character", "好", "好的，开始吧", false, "好的，开始吧"},
    {"begun_by_it_past_the_cut", repeat("私密计划", 100), repeat("私密计划", 100) + "还有下文", false,
     repeat("私密计划", 100) + "还有下文"},
};

class Titles : public SyncFixture, public testing::WithParamInterface<Opening> {
protected:
    Titles() {
        config.projects[0].lookback_hours = 45 * 24;
        save();
    }

    /// Starts a session, a month ago, after its first message if that is another.
    void open(std::string_view session_id, std::string_view title, std::string_view project = shop) {
        const auto& opening = GetParam();
        const auto time = ago(Hours(30 * 24));
        const auto earlier = ago(Hours(60 * 24));
        std::string lines;
        if (!opening.first_message.empty()) {
            lines = response_line(opening.first_message, earlier) + event_line(opening.first_message, earlier);
        }
        lines += opening.with_pictures ? picture_response_line(opening.text, time) : response_line(opening.text, time);
        lines += event_line(opening.text, time);
        codex.write_session(session_id, project, lines, {{"title", title}});
    }

    void scan() { must(scan_exclusive(service)); }
    void upload() { must(upload_exclusive(service)); }
    Texts stored_ids() { return rows("id", "prompts"); }

    /// Shortens the look-back, which prunes the month-old prompts.
    void prune() {
        config.projects[0].lookback_hours = 24;
        save();
        scan();
        EXPECT_THAT(stored_ids(), ElementsAre());
    }

    /// What goes as the title with one more prompt of a session.
    std::string title_sent(std::string_view session_id = "s1") {
        const auto text = fmt::format("prompt {}", server.requests().size());
        type({text}, session_id);
        upload();
        EXPECT_EQ(on_server().back(), text);
        return on_server("session_title").back();
    }
};

TEST_P(Titles, StayBackWhenTheWithdrawnPromptLeavesTheWindowAndThenTheArchive) {
    open("s1", GetParam().title);
    upload();
    EXPECT_THAT(on_server("session_title"), ElementsAre(truncate_chars(GetParam().title, 300)));
    server.withdraw(on_server("id").at(0));
    scan();
    prune();
    EXPECT_EQ(title_sent(), placeholder);
}

TEST_P(Titles, StayBackWhenThePromptIsWithdrawnAfterPruning) {
    open("s1", GetParam().title);
    upload();
    prune();
    server.withdraw(on_server("id").at(0));
    EXPECT_EQ(title_sent(), placeholder);
}

TEST_P(Titles, StayBackFromTheRequestAfterAReceiptThatSaysWithdrawn) {
    open("s1", GetParam().title);
    server.misbehave("api/collector/prompts", {.body = R"({"accepted":false,"withdrawn":true})", .times = 1});
    EXPECT_EQ(title_sent(), placeholder);
}

TEST_P(Titles, StayBackWhenCodexGivesThemLater) {
    open("s1", "");
    upload();
    server.withdraw(on_server("id").at(0));
    must(codex.create_index().execute("INSERT INTO threads VALUES('s1',?1,?2,'')", codex.session_path("s1").string(),
                                      GetParam().title));
    EXPECT_EQ(title_sent(), placeholder);
}

TEST_P(Titles, StayBackInEverySessionOfTheProjectOfAnExcludedText) {
    config.projects.push_back({notes, "", true, 24});
    save();
    open("excluded here", "");
    scan();
    must(set_excluded(service, stored_ids(), true));
    codex.write_session("s1", shop, {}, {{"title", GetParam().title}});
    EXPECT_EQ(title_sent(), placeholder) << "titled alike, while the text is stored";

    must(db.execute("DELETE FROM prompts WHERE session_id='s1'"));
    open("s1", GetParam().title);
    prune();
    EXPECT_EQ(title_sent(), placeholder) << "opened by it, out of the window";

    codex.append("s1", record_line("turn_context", {{"cwd", notes}}));
    EXPECT_EQ(title_sent(), placeholder) << "gone on in another project";

    open("other project", GetParam().title, notes);
    EXPECT_EQ(title_sent("other project"), truncate_chars(GetParam().title, 300));
    open("renamed", "私密的事另说");
    EXPECT_EQ(title_sent("renamed"), "私密的事另说");
}

TEST_P(Titles, ThatWereCutStayBackOnceTheirSessionFileIsGone) {
    open("s1", GetParam().title);
    scan();
    fs::remove(codex.session_path("s1"));
    upload();
    const bool cut = count_chars(GetParam().title) > 300 || GetParam().title.ends_with("…");
    EXPECT_THAT(on_server("session_title"), ElementsAre(cut ? placeholder : GetParam().title));
}

TEST_P(Titles, StayBackWhenTheWithdrawnPromptIsPrunedAndTheSessionFileIsGone) {
    open("s1", GetParam().title);
    upload();
    server.withdraw(on_server("id").at(0));
    type({"pending while the file goes"});
    scan();
    config.projects[0].lookback_hours = 24;
    save();
    scan();
    fs::remove(codex.session_path("s1"));
    upload();
    EXPECT_EQ(on_server().back(), "pending while the file goes");
    EXPECT_EQ(on_server("session_title").back(), placeholder);
}

INSTANTIATE_TEST_SUITE_P(Of, Titles, testing::ValuesIn(openings));

using TitlesFromWithinAPrompt = SyncFixture;

TEST_F(TitlesFromWithinAPrompt, StayBackInEverySessionItOpenedOnceAReceiptSaysWithdrawn) {
    const auto opening = "# Open tabs: a.cpp\n## My request:\n私密计划";
    codex.write_session("s0", shop, event_line(opening, ago(Hours(49))));
    codex.write_session("s1", shop, event_line(opening, ago(Hours(48))), {{"title", "私密计划"}});
    type({"next"});
    server.misbehave("api/collector/prompts", {.body = R"({"accepted":false,"withdrawn":true})", .times = 1});
    must(upload_exclusive(service));
    EXPECT_THAT(on_server("session_title"), ElementsAre(placeholder));
}

using TitlesAmongKeptBackTexts = SyncFixture;

TEST_F(TitlesAmongKeptBackTexts, StayBackWhenTheyBeginWithOneThatSortsBeforeAnother) {
    type({"私密\n计划", "私密 计划一"}, "s0");
    must(scan_exclusive(service));
    exclude("私密\n计划");
    exclude("私密 计划一");
    const std::pair<const char*, const char*> sessions[] = {
        {"s1", "私密 计划，还有下文"}, {"s2", "私密话"}, {"s3", "私密"}};
    for (const auto& [session_id, title] : sessions) {
        codex.write_session(session_id, shop, {}, {{"title", title}});
        type({session_id}, session_id);
    }
    must(upload_exclusive(service));
    EXPECT_THAT(on_server("session_title"), ElementsAre("对话 s1", "私密话", "对话 s3"));
}

}  // namespace
}  // namespace copperleaf::test
