#include "scanner/scanner.hpp"

#include <sys/stat.h>

#include "base/digest.hpp"
#include "scanner/codex_folder.hpp"
#include "store/database.hpp"
#include "store/meta.hpp"
#include "support/archive_fixture.hpp"
#include "support/unprivileged.hpp"

namespace copperleaf::test {
namespace {

using absl::Hours;
using absl::Milliseconds;
using testing::ElementsAre;
using testing::StartsWith;
using testing::UnorderedElementsAre;

class Scanner : public ArchiveFixture {
protected:
    Result<ScanSummary> scan() { return scan_codex(db, config, now()); }

    /// Scans, and gives "files added skipped".
    std::string counts() {
        const auto summary = must(scan());
        return fmt::format("{} {} {}", summary.files, summary.added, summary.skipped);
    }

    Texts stored(std::string_view columns = "content") { return rows(columns, "prompts ORDER BY ts_ms"); }
};

TEST_F(Scanner, ReadsEachLineOnceAndWaitsForAnUnfinishedOne) {
    type({"first"});
    const auto line = event_line("second", now());
    codex.append("s1", line.substr(0, 30));
    EXPECT_EQ(counts(), "1 1 0");
    EXPECT_EQ(counts(), "1 0 0");

    codex.append("s1", line.substr(30));
    EXPECT_EQ(counts(), "1 1 0");
    EXPECT_THAT(stored("content,project,session_title,chars,source"),
                ElementsAre("first|/no/such/shop|title of s1|5|event", "second|/no/such/shop|title of s1|6|event"));
    EXPECT_EQ(must(meta_get(db, "last_scan")), now_rfc3339(now()));
}

TEST_F(Scanner, DropsTheSecondCopyOfAPromptButNotARepetition) {
    const auto start = ago(Hours(1));
    codex.write_session("s1", shop,
                        response_line("a", start) + event_line("a", start + Milliseconds(2000)) +
                            event_line("a", start + Milliseconds(2001)) + event_line("a", start + Milliseconds(2002)));
    EXPECT_EQ(counts(), "1 3 1");
    EXPECT_THAT(stored("source"), ElementsAre("response", "event", "event"));
}

TEST_F(Scanner, RecognisesTheSecondCopyThroughTheTagsOfPictures) {
    const std::tuple<std::string, std::string, const char*> cases[] = {
        {picture_response_line("a", now()), event_line("a", now()), "response"},
        {picture_response_line("b\r\nb", now()), event_line(" b\nb\n", now() + Milliseconds(2000)), "response"},
        {picture_response_line(with_browser_context("c"), now()), event_line(with_browser_context("c"), now()),
         "response"},
        {event_line("d", now()), picture_response_line("d", now()), "event"},
        {picture_response_line("e", now()), event_line("e", now() + Milliseconds(2001)), "response,event"},
        {picture_response_line("f", now()), event_line("another", now()), "response,event"},
    };
    for (const auto& [first, second, kept] : cases) {
        must(db.execute_batch("DELETE FROM prompts; DELETE FROM cursors"));
        codex.write_session("s1", shop, first);
        must(scan());
        codex.append("s1", second);
        must(scan());
        EXPECT_THAT(rows("group_concat(source)", "prompts"), ElementsAre(kept)) << second;

        must(db.execute("DELETE FROM cursors"));
        EXPECT_EQ(counts(), "1 0 2") << second;
    }
}

TEST_F(Scanner, KeepsAnExcludedTextExcludedWhenItIsSentWithAPicture) {
    save();
    type({"secret"});
    must(scan());
    exclude("secret");
    codex.append("s1", picture_response_line("secret", now()) + event_line("secret", now()));
    must(scan());
    EXPECT_THAT(listed("excluded"), ElementsAre("secret", StartsWith("<image name=[Image #1]>\n</image>\n")));
}

TEST_F(Scanner, FoldsTheSecondCopiesThatAnEarlierVersionStored) {
    save();
    for (const char* text : {"excluded", "uploaded"}) {
        codex.write_session(text, shop, picture_response_line(text, ago(Hours(1))) + event_line(text, now()));
    }
    must(scan());
    exclude("excluded");
    must(db.execute_batch(R"(
        INSERT INTO server_receipts SELECT 'me',fingerprint,id,'' FROM prompts WHERE content='uploaded';
        UPDATE prompts SET ts_ms=0;
        DELETE FROM meta WHERE key='one_row_per_line_v1')"));
    fs::remove_all(codex.path() / "sessions");

    must(scan());
    EXPECT_THAT(rows("session_id,source,excluded,(ack_at NOT NULL)",
                     "prompts JOIN fingerprints USING(fingerprint) LEFT JOIN server_receipts USING(fingerprint)"),
                UnorderedElementsAre("excluded|response|1|0", "uploaded|response|0|1", "uploaded|event|0|1"));
}

TEST_F(Scanner, CleansARequestOfAllItsContextBlocksAtOnce) {
    type({with_browser_context(with_browser_context("request"))});
    for (const std::uint64_t added : {1U, 0U}) {
        const auto summary = must(scan());
        EXPECT_EQ(std::pair(summary.added, summary.sanitized), std::pair(added, 0UL));
        must(db.execute("DELETE FROM cursors"));
    }
    EXPECT_THAT(stored(), ElementsAre("request"));
}

TEST_F(Scanner, FollowsTheWorkingFolderAcrossScans) {
    codex.write_session("s1", notes,
                        event_line("untracked", now()) + record_line("turn_context", {{"cwd", "/no/such/shop/"}}));
    EXPECT_EQ(counts(), "1 0 0");
    codex.append("s1", record_line("turn_context", {{"cwd", ""}}));
    type({"moved"});
    must(scan());

    must(db.execute("UPDATE cursors SET context=json_array('s1',?1,'from an array',json('false'))", shop));
    type({"resumed"});
    must(scan());
    EXPECT_THAT(stored("content,session_title"), ElementsAre("moved|s1", "resumed|from an array"));
}

TEST_F(Scanner, StartsOverInAFileThatWasCutShortOrReplaced) {
    const auto first = event_line("first", ago(Hours(2)));
    codex.write_session("s1", shop, first + event_line("second", ago(Hours(1))));
    must(scan());
    codex.write_session("s1", shop, first);
    EXPECT_EQ(counts(), "1 0 1");
    codex.write_session("s1", shop, event_line("third", now()), {{"base_instructions", repeat("x", 200'000)}});
    EXPECT_EQ(counts(), "1 1 0");
    EXPECT_THAT(stored(), ElementsAre("first", "second", "third"));
    EXPECT_THAT(rows("header_hash", "cursors"),
                ElementsAre(sha256_hex(header_line("s1", shop, {{"base_instructions", repeat("x", 200'000)}}))));
}

TEST_F(Scanner, FindsTheHeaderPastBlankLinesAndReadsOnWhenTheyChange) {
    const auto path = codex.session_path("s1");
    const auto header = header_line("s1", shop);
    write_file(path, "\n" + header.substr(0, 30));
    EXPECT_THAT(must(scan()).warnings, ElementsAre("会话头尚未写完，将在下次扫描继续：" + path.string()));

    // The file is written anew each time, with other blank lines before the header and one prompt more.
    std::string prompts;
    const auto rewrite = [&](std::string_view blanks) {
        prompts += event_line(std::to_string(prompts.size()), ago(Hours(1)) + absl::Seconds(prompts.size()));
        write_file(path, std::string(blanks) + header + prompts);
    };
    for (const char* blanks : {"\n \t\r\n", "", "\r\n\n\n", "\n"}) {
        rewrite(blanks);
        EXPECT_EQ(counts(), "1 1 0") << testing::PrintToString(blanks);
    }

    // An earlier version read only files whose header was their first line, and kept no place for it.
    rewrite("");
    must(scan());
    must(db.execute("ALTER TABLE cursors DROP COLUMN header_offset"));
    db = must(open_database(service.db_path()));
    rewrite("\n\n");
    EXPECT_EQ(counts(), "1 1 0");
    EXPECT_EQ(stored().size(), 6U);
}

TEST_F(Scanner, NeverReadsSessionsThatAProgramDrove) {
    const json::object marks[] = {{{"thread_source", "subagent"}},
                                  {{"source", "exec"}},
                                  {{"source", json::object{{"subagent", nullptr}}}},
                                  {{"agent_path", "/root/worker"}},
                                  {{"source", "review-bot"}, {"agent_path", "/root"}}};
    for (const auto& mark : marks) {
        const auto id = std::to_string(&mark - marks);
        codex.write_session(id, shop, event_line(id, now()), mark);
    }
    type({"hinted"}, "s1");
    must(codex.create_index().execute("INSERT INTO threads VALUES('s1',?1,'','{\"subagent\":1}')",
                                      codex.session_path("s1").string()));
    EXPECT_EQ(counts(), "6 1 0");

    fs::remove(codex.path() / "state_5.sqlite");
    EXPECT_EQ(counts(), "6 0 0");
    EXPECT_THAT(stored(), ElementsAre("4"));
}

TEST_F(Scanner, TakesTitlesFromTheNewestIndexButNoPathThatLeavesTheSessionFolders) {
    type({"inside"});
    write_file(codex.path() / "rollout-outside.jsonl", header_line("s2", shop) + event_line("outside", now()));
    must(codex.create_index().execute("INSERT INTO threads VALUES('s1',?1,'old index','')",
                                      codex.session_path("s1").string()));
    ::mkfifo((codex.path() / "state_13.sqlite").c_str(), 0600);
    auto index = codex.create_index("id,rollout_path,title,source", "state_12.sqlite");
    for (const auto& path :
         {codex.session_path("s1"), codex.session_path("missing"), codex.path() / "rollout-outside.jsonl",
          codex.path() / "sessions/../rollout-outside.jsonl"}) {
        must(index.execute("INSERT INTO threads VALUES('s1',?1,'new index',NULL)", path.string()));
    }
    EXPECT_EQ(counts(), "1 1 0");
    EXPECT_THAT(stored("content,session_title"), ElementsAre("inside|new index"));
}

TEST_F(Scanner, WalksSixLevelsOfBothFoldersWithoutFollowingLinks) {
    for (const char* path : {"sessions/1/2/3/4/5/rollout-deep.jsonl", "archived_sessions/rollout-archived.jsonl",
                             "sessions/1/2/3/4/5/6/rollout-deeper.jsonl", "sessions2/rollout-beside.jsonl",
                             "sessions/rollout-upper.JSONL", "sessions/history.jsonl"}) {
        write_file(codex.path() / path, header_line(path, shop) + event_line(fs::path(path).stem().string(), now()));
    }
    fs::create_directory_symlink("../sessions2", codex.path() / "sessions/folder");
    fs::create_symlink("../sessions2/rollout-beside.jsonl", codex.path() / "sessions/rollout-link.jsonl");
    must(scan());
    EXPECT_THAT(stored(), UnorderedElementsAre("rollout-deep", "rollout-archived"));
}

TEST(CodexIndex, IsKnownByItsNumber) {
    EXPECT_EQ(codex_index_version("state_+7.sqlite"), 7U);
    for (const char* name : {"state_.sqlite", "state_-1.sqlite", "state_4294967296.sqlite", "state_5.sqlite-wal"}) {
        EXPECT_EQ(codex_index_version(name), std::nullopt) << name;
    }
}

TEST_F(Scanner, WarnsOfSingleFilesAndGoesOn) {
    type({"read"});
    codex.create_index("id,rollout_path,title");
    write_file(codex.session_path("half"), R"({"type":"sess)");
    write_file(codex.session_path("bare1"), event_line("a", now()));
    write_file(codex.session_path("bare2"), event_line("b", now()));
    EXPECT_THAT(must(scan()).warnings,
                UnorderedElementsAre("Codex 索引结构暂不支持，已改为读取本地会话文件。",
                                     "某个会话缺少可靠的会话元数据，已跳过。",
                                     "会话头尚未写完，将在下次扫描继续：" + codex.session_path("half").string()));
    EXPECT_THAT(stored(), ElementsAre("read"));

    for (int index = 0; index < 30; ++index) {
        write_file(codex.session_path(std::to_string(index)), "");
    }
    EXPECT_EQ(must(scan()).warnings.size(), 20U);
}

TEST_F(Scanner, WarnsOfWhatItCannotOpen) {
    type({"read"}, "s1");
    type({"unreadable"}, "s2");
    fs::permissions(codex.session_path("s2"), fs::perms::none);
    ::mkdir((codex.path() / "archived_sessions").c_str(), 0);

    const Unprivileged unprivileged;
    EXPECT_THAT(must(scan()).warnings,
                ElementsAre("无法读取会话文件：" + codex.session_path("s2").string(), "部分 Codex 会话目录无法读取。"));
    EXPECT_THAT(stored(), ElementsAre("read"));
    fs::remove(codex.path() / "archived_sessions");
}

TEST_F(Scanner, StopsAtAMalformedLineWithoutLosingOrSkippingAnything) {
    type({"before"});
    must(scan());
    const auto cursor = rows("offset", "cursors");
    type({"same scan"});
    codex.append("s1", "{broken\n");

    EXPECT_EQ(error_of(scan()), "读取会话记录失败，位于 " + codex.session_path("s1").string() + " 第 4 行");
    EXPECT_THAT(stored(), ElementsAre("before"));
    EXPECT_EQ(rows("offset", "cursors"), cursor);

    write_file(codex.session_path("s1"), "{broken\n");
    EXPECT_THAT(error_of(scan()), StartsWith("会话头 JSON 格式无效："));
}

TEST_F(Scanner, KeepsTheFilesBeforeOneThatFailsAndNothingOfThatOne) {
    // The index sets the order. Prompts that are too large to wait in memory take another way into the store.
    auto index = codex.create_index();
    for (const char* id : {"s1", "s1", "s2", "s3"}) {
        must(index.execute("INSERT INTO threads VALUES(?1,?2,'','')", id, codex.session_path(id).string()));
    }
    refuse("INSERT ON prompts WHEN new.content='refused'");
    for (const std::size_t padding : {0U, 3'000'000U}) {
        must(db.execute_batch("DELETE FROM prompts; DELETE FROM cursors"));
        codex.write_session("s1", shop, event_line("before", now()));
        codex.write_session("s2", shop,
                            event_line("beside" + repeat("x", padding), now()) + event_line("refused", now()));
        codex.write_session("s3", shop, event_line("after", now()));
        EXPECT_EQ(error_of(scan()), "读取会话记录失败");
        EXPECT_THAT(stored(), ElementsAre("before"));
        EXPECT_THAT(rows("path", "cursors"), ElementsAre(codex.session_path("s1")));
    }
    must(db.execute_batch("DROP TRIGGER refusal; DELETE FROM cursors"));
    EXPECT_EQ(counts(), "3 3 1");
}

TEST_F(Scanner, NeedsTheCodexFolderOnlyWhenSomethingIsTracked) {
    config.codex_home = "/no/such/codex";
    EXPECT_EQ(error_of(scan()), "Codex 数据目录不存在：/no/such/codex");
    config.projects.clear();
    EXPECT_EQ(counts(), "0 0 0");
}

TEST_F(Scanner, ReadsEverythingAgainWhenTheScopeWidens) {
    codex.write_session("s1", shop, event_line("old", ago(Hours(30))) + event_line("new", now()));
    config.projects[0].lookback_hours = 24;
    EXPECT_EQ(counts(), "1 1 0");
    EXPECT_EQ(must(meta_get(db, "scan_scope")),
              sha256_hex(R"(["browser-request-attachments-v7",{"projects":{"/no/such/shop":"2026-03-04T08:09:10Z"},)"
                         R"("conversations":{}},")" +
                         config.codex_home + R"(",[["/no/such/shop",24]],[]])"));
    advance(Hours(1));
    EXPECT_EQ(counts(), "1 0 0");

    config.conversations = {{"s1", "", true, 48}};
    EXPECT_EQ(counts(), "1 1 1");
}

TEST_F(Scanner, BringsPrunedPromptsBackWhenTheirProjectIsTrackedAgain) {
    codex.write_session("s1", shop, event_line("old", ago(Hours(30 * 24))));
    must(scan());
    config.projects[0].enabled = false;
    must(scan());
    EXPECT_THAT(stored(), ElementsAre());

    config.projects[0].enabled = true;
    must(scan());
    EXPECT_THAT(stored(), ElementsAre("old"));
}

}  // namespace
}  // namespace copperleaf::test
