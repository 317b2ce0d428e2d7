#include "scanner/discovery.hpp"

#include <cmath>

#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using testing::ElementsAre;
using testing::MatchesRegex;

class Discovery : public ArchiveFixture {
protected:
    Texts conversations() {
        Texts lines;
        for (const auto& found : discover_conversations(codex.path())) {
            lines.push_back(fmt::format("{}|{}|{}|{}", found.session_id, found.title, found.project, found.updated_at));
        }
        return lines;
    }
};

TEST_F(Discovery, ListsEachFolderOfAUserOnceFromIndexAndFiles) {
    EXPECT_THAT(discover_projects(folder / "missing"), ElementsAre());

    must(codex.create_index("cwd,source")
             .execute("INSERT INTO threads "
                      "VALUES('/no/such/shop/','cli'),('/','cli'),('/script','exec'),(NULL,'cli'),('/x',NULL)"));
    codex.write_session("s1", shop);
    codex.write_session("s2", notes);
    codex.write_session("s3", "/agent", {}, {{"thread_source", "subagent"}});
    write_file(codex.session_path("s4"), "{broken\n");
    write_file(codex.session_path("s5"), "\n \t\r\n" + header_line("s5", "/no/such/blog"));
    EXPECT_THAT(discover_projects(codex.path()),
                ElementsAre(Project{"/", "/", false, 48}, Project{"/no/such/blog", "blog"}, Project{notes, "notes"},
                            Project{shop, "shop"}));
}

TEST_F(Discovery, ListsTheUsersConversationsLatestFirst) {
    auto index = codex.create_index("id,rollout_path,title,created_at,agent_path");
    const auto add = [&](const char* id, const char* title, std::int64_t time, const char* agent_path = "") {
        codex.write_session(id, shop, {}, {{"title", "Header"}});
        must(index.execute("INSERT INTO threads VALUES(?1,?2,?3,?4,?5)", id, codex.session_path(id).string(), title,
                           time, agent_path));
    };
    add("old", "Z", 1);
    add("b", "   ", 2);
    add("a", "Index", 2);
    add("agent", "", 3, "/root/worker");
    codex.write_session("unindexed", "");

    EXPECT_THAT(conversations(), ElementsAre(MatchesRegex(R"(unindexed\|unindexed\|\|20.*\....Z)"),
                                             "b|Header|/no/such/shop|1970-01-01T00:00:02.000Z",
                                             "a|Index|/no/such/shop|1970-01-01T00:00:02.000Z",
                                             "old|Z|/no/such/shop|1970-01-01T00:00:01.000Z"));
}

TEST_F(Discovery, MergesTheFilesOfOneSession) {
    codex.write_session("s1", "");
    must(codex.create_index("rollout_path,updated_at_ms,updated_at")
             .execute("INSERT INTO threads VALUES(?1,32503680000000,1)", codex.session_path("s1").string()));
    write_file(codex.path() / "archived_sessions/rollout-copy.jsonl", header_line("s1", shop, {{"title", "Real"}}));
    EXPECT_THAT(conversations(), ElementsAre("s1|Real|/no/such/shop|3000-01-01T00:00:00.000Z"));
}

TEST(IndexTime, IsReadInEveryFormThatCodexHasUsed) {
    const std::string moment = "2023-11-14T22:13:20.000Z";
    const std::pair<SqlValue, std::string> cases[] = {
        {1'700'000'000, moment},
        {1'700'000'000'000, moment},
        {1'699'999'999.5, moment},
        {"+1700000000", moment},
        {"2023-11-15T06:13:20+08:00", moment},
        {100'000'000'000, "5138-11-16T09:46:40.000Z"},
        {INT64_MIN, "none"},
        {std::nan(""), "none"},
        {"soon", "none"},
        {{}, "none"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(value_to_time_text(value).value_or("none"), text);
    }
}

}  // namespace
}  // namespace copperleaf::test
