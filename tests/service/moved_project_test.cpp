#include <array>

#include <fcntl.h>
#include <sys/stat.h>

#include "absl/time/clock.h"
#include "service/scan.hpp"
#include "service/upload.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using absl::Hours;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::SizeIs;

/// A session in a real folder, with a prompt in each state.
class MovedProject : public SyncFixture {
protected:
    MovedProject() {
        fs::create_directory(project);
        config.projects = {{project, "", true, 2}};
        save();
        type({"excluded", with_browser_context(with_browser_context("in two blocks")), "sent", "sent and withdrawn",
              "withdrawn"},
             "s1", project.native());
        scan();
        exclude("excluded");
        exclude("in two blocks");
        server.withdraw(id_of("withdrawn"), fingerprint_of_stored("withdrawn"));
        must(upload_exclusive(service));
        server.withdraw(id_of("sent and withdrawn"));
        type({"waiting"});
        scan();
        advance(Hours(9 * 24));
    }

    void scan() { must(scan_exclusive(service)); }

    std::string fingerprint_of_stored(std::string_view content) {
        return rows("fingerprint", fmt::format("prompts WHERE content='{}'", content)).at(0);
    }

    /// Moves the folder, wherever it is now, and leaves a link where the session knows it.
    void move_to(const char* name) {
        const auto from = fs::canonical(project);
        if (from != project) {
            fs::remove(project);
        }
        fs::rename(from, folder / name);
        if (folder / name != project) {
            fs::create_directory_symlink(name, project);
        }
    }

    void track(std::vector<Project> projects, std::vector<Conversation> conversations = {}) {
        config.projects = std::move(projects);
        config.conversations = std::move(conversations);
        save();
        scan();
    }

    void prune() {
        track({});
        EXPECT_THAT(rows("id", "prompts"), IsEmpty());
    }

    void track_again() { track({{project, "", true, all_history}}); }

    /// Uploads, and expects each line to be listed once, with "waiting" in the given state.
    void expect_nothing_forgotten(const std::string& state_of_waiting = "uploaded") {
        must(upload_exclusive(service));
        Texts states;
        for (const auto& item : must(list_prompts(service, {})).items) {
            states.push_back(item.preview + ": " + item.status);
        }
        EXPECT_THAT(states,
                    ElementsAre("waiting: " + state_of_waiting, "withdrawn: withdrawn", "sent and withdrawn: withdrawn",
                                "sent: uploaded", "in two blocks: excluded", "excluded: excluded"));
        EXPECT_EQ(server.requests("api/collector/prompts").size(), state_of_waiting == "uploaded" ? 3U : 2U);
    }

    const fs::path project = folder / "project";
};

TEST_F(MovedProject, KeepsItsWindowAndHistoryThereAndBack) {
    move_to("moved");
    EXPECT_EQ(must(scan_exclusive(service)).added, 0U);
    exclude("waiting");
    expect_nothing_forgotten("excluded");
    move_to("project");
    expect_nothing_forgotten("excluded");
}

TEST_F(MovedProject, IsListedOnceWhenItsSessionIsTrackedAsAConversation) {
    track({}, {{"s1", "", true, 1000}});
    move_to("moved");
    track({}, {{"s1", "", true, all_history}});
    expect_nothing_forgotten();
}

TEST_F(MovedProject, TakesAConversationAlongAtOnceSoThatARepetitionIsNoticed) {
    track({}, {{"s1", "", true, all_history}, {"s2", "", true, all_history}});
    move_to("moved");
    type({"waiting"}, "s2", project.native());
    scan();
    EXPECT_THAT(listed("pending"), ElementsAre("waiting"));

    move_to("project");
    scan();
    EXPECT_THAT(rows("project", "prompts GROUP BY project"), ElementsAre(project));
}

TEST_F(MovedProject, KeepsItsWindowWhenTheTokenIsRenewedBeforeTheNextScan) {
    move_to("moved");
    server.add_token("renewed", StandInServer::owner);
    config.collector_token = "renewed";
    save();
    expect_nothing_forgotten();
}

TEST_F(MovedProject, IsFollowedFromAPlaceThatOnlyItsStoredPromptsName) {
    move_to("moved");
    scan();
    exclude("waiting");
    must(db.execute("DELETE FROM meta WHERE key LIKE 'project_paths:%'"));  // as an earlier version left it
    move_to("moved again");
    fs::create_directory_symlink("moved again", folder / "moved");
    track({}, {{"s1", "", true, all_history}});
    expect_nothing_forgotten("excluded");
}

TEST_F(MovedProject, IsFollowedWhenAnEarlierVersionScannedItLast) {
    must(db.execute("DELETE FROM meta WHERE key LIKE 'link_targets%'"));
    move_to("moved");
    expect_nothing_forgotten();
}

TEST_F(MovedProject, KeepsAnExcludedTextExcludedWhenItIsSentWithAPicture) {
    prune();
    move_to("moved");
    codex.append("s1", picture_response_line("excluded", now()) + event_line("excluded", now()));
    track({{project, "", true, 1}});
    EXPECT_THAT(listed("excluded"), SizeIs(1));
}

TEST_F(MovedProject, RemembersWhatWasPrunedBeforeEachMove) {
    prune();
    move_to("moved");
    track_again();
    exclude("waiting");
    for (const char* place : {"moved again", "project"}) {
        prune();
        move_to(place);
        track_again();
        expect_nothing_forgotten("excluded");
    }
}

TEST_F(MovedProject, FollowsTheLastDecision) {
    const auto decide_at = [&](const char* place, bool excluded) {
        move_to(place);
        track_again();
        advance(Hours(1));
        exclude("waiting", excluded);
        prune();
    };
    exclude("waiting");
    decide_at("moved", false);
    decide_at("project", true);
    move_to("moved");
    track_again();
    expect_nothing_forgotten("excluded");

    advance(Hours(1));
    exclude("waiting", false);
    move_to("project");
    track_again();
    expect_nothing_forgotten();
}

/// A folder that was deleted, and a link to another one in its place, moved nothing there: what was typed in it is
/// no longer tracked.
TEST_F(MovedProject, StaysWhereItWasWhenALinkToAFolderWhereTheSameTextWasRestoredTakesItsPlace) {
    exclude("waiting");
    const auto other = folder / "other";
    fs::create_directory(other);
    type({"waiting"}, "s2", other.native());
    track({{project, "", true, 2}, {other, "", true, all_history}});
    advance(Hours(1));
    must(set_excluded(service, rows("id", "prompts WHERE session_id='s2'"), false));

    fs::remove(project);
    fs::create_directory_symlink("other", project);
    track_again();
    EXPECT_THAT(rows("project,session_id", "prompts WHERE content='waiting'"), ElementsAre(other.native() + "|s2"));
    EXPECT_THAT(listed("pending"), ElementsAre("waiting"));
}

TEST_F(MovedProject, TakesADecisionOnTheIdsThatAPromptHadBeforeItsMoves) {
    const Texts before{id_of("waiting")};
    move_to("moved");
    scan();
    const Texts between{id_of("waiting")};
    must(set_excluded(service, before, true));
    expect_nothing_forgotten("excluded");

    move_to("moved again");
    track_again();
    advance(Hours(1));
    must(set_excluded(service, between, false));
    expect_nothing_forgotten();

    prune();
    for (const auto& ids : {before, between}) {
        EXPECT_EQ(error_of(set_excluded(service, ids, true)), "记录超出当前追踪范围或时间窗口");
    }
}

TEST_F(MovedProject, HeedsAWithdrawalThatIsLearntOnlyAfterTheMove) {
    server.withdraw(id_of("waiting"), fingerprint_of_stored("waiting"));
    move_to("moved");
    expect_nothing_forgotten("withdrawn");
}

TEST_F(MovedProject, KeepsBackTitlesAndNewPromptsThatRepeatWhatWasPruned) {
    prune();
    move_to("moved");
    codex.write_session("s0", (folder / "moved").native(), event_line("excluded", now()));
    codex.write_session("s2", (folder / "moved").native(), event_line("new", now()), {{"title", "withdrawn"}});
    codex.write_session("s3", (folder / "moved").native(), event_line("also new", ago(absl::Seconds(1))),
                        {{"title", "excluded, and what came after it"}});
    config.projects = {{project, "", true, 1}};
    save();
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("sent", "also new", "new"));
    EXPECT_THAT(on_server("session_title"), ElementsAre("对话 s1", "对话 s3", "对话 s2"));
}

TEST_F(MovedProject, IsNotASessionThatRepeatsATextInAnotherFolderAtTheSameMoment) {
    codex.write_session(
        "s2", shop,
        event_line("again", now()) + record_line("turn_context", {{"cwd", notes}}) + event_line("again", now()));
    track({}, {{"s2", "", true, all_history}});
    EXPECT_THAT(listed("pending"), ElementsAre("again", "again"));
}

/// A session that Codex recorded under a link, `cur`, which led to an untracked folder when its prompt was typed.
class RetargetedLink : public SyncFixture {
protected:
    RetargetedLink() {
        fs::create_directory(elsewhere);
        fs::create_directory(tracked);
        point_at(elsewhere, ago(Hours(2)));
        config.projects = {{tracked, "", true, all_history}};
        save();
        type({"typed elsewhere"}, "s1", link.native());
    }

    void point_at(const fs::path& target, Time changed) {
        fs::remove(link);
        fs::create_directory_symlink(target, link);
        const auto time = absl::ToTimespec(changed);
        const std::array<timespec, 2> times{time, time};
        ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), times.data(), AT_SYMLINK_NOFOLLOW), 0);
    }

    /// Points the link at the tracked folder, later than any scan so far, and types there through it.
    void point_at_tracked() {
        advance(Hours(1));
        point_at(tracked, now());
        advance(Hours(2));
        type({"typed in the tracked folder"}, "s2", link.native());
    }

    /// A new look-back changes the scope, so that every file is read again from its start.
    void read_again() {
        config.projects[0].lookback_hours = 1000;
        save();
    }

    const fs::path elsewhere = folder / "elsewhere";
    const fs::path tracked = folder / "tracked";
    const fs::path link = folder / "cur";
};

TEST_F(RetargetedLink, UploadsNothingTypedBeforeWhenTheFilesAreReadAgain) {
    must(scan_exclusive(service));
    point_at_tracked();
    read_again();
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked folder"));
}

TEST_F(RetargetedLink, UploadsNothingTypedBeforeWhenAnEarlierVersionScannedItLast) {
    must(scan_exclusive(service));
    must(db.execute("DELETE FROM meta WHERE key LIKE 'link_targets%'"));
    point_at_tracked();
    read_again();
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked folder"));
}

/// Until a scan has seen the link, nothing tells where it led: a link's time is no more than when it was last made,
/// by a move, a restored backup or a script that makes it again with the same target.
TEST_F(RetargetedLink, PlacesWhatNoScanSawWhereTheFirstScanFindsItLeading) {
    point_at_tracked();
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed elsewhere", "typed in the tracked folder"));
}

TEST_F(RetargetedLink, ReadsAgainWhatTheVersionBeforeLeftOutOfItsFirstScan) {
    advance(Hours(1));
    point_at(tracked, now());
    must(scan_exclusive(service));
    // That version dated what its first scan saw from the link's time, and stored nothing typed before.
    must(db.execute("DELETE FROM prompts WHERE content='typed elsewhere'"));
    must(db.execute("UPDATE meta SET value=?1 WHERE key=?2",
                    fmt::format(R"([{{"since_ms":{0},"folder":"{1}","seen_ms":{0}}}])", absl::ToUnixMillis(now()),
                                tracked.native()),
                    "link_targets:" + link.native()));
    must(db.execute("DELETE FROM meta WHERE key='link_targets_v2'"));
    advance(Hours(1));
    type({"typed in the tracked folder"}, "s2", link.native());
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed elsewhere", "typed in the tracked folder"));
}

/// That version kept a history for each folder that a session named, under the link too.
TEST_F(RetargetedLink, TakesWhatTheVersionBeforeKnewOfAFolderUnderItToTheLink) {
    for (const auto& parent : {elsewhere, tracked}) {
        fs::create_directory(parent / "web");
        fs::create_directory(parent / "api");
    }
    config.projects = {{tracked / "api", "", true, all_history}};
    save();
    type({"typed in web"}, "s2", (link / "web").native());
    must(scan_exclusive(service));
    const auto seen = now();
    advance(Hours(2));
    type({"typed in api while it led elsewhere"}, "s3", (link / "api").native());
    advance(Hours(1));
    const auto pointed = now();
    point_at(tracked, pointed);
    advance(Hours(2));
    type({"typed in api"}, "s4", (link / "api").native());
    must(scan_exclusive(service));

    must(db.execute("DELETE FROM meta WHERE key=?1 OR key='link_targets_v2'", "link_targets:" + link.native()));
    must(db.execute("INSERT INTO meta VALUES (?1, ?2)", "link_targets:" + (link / "web").native(),
                    fmt::format(R"([{{"since_ms":{},"folder":"{}"}},{{"since_ms":{},"folder":"{}","seen_ms":{}}}])",
                                absl::ToUnixMillis(seen), (elsewhere / "web").native(), absl::ToUnixMillis(pointed),
                                (tracked / "web").native(), absl::ToUnixMillis(now()))));
    must(scan_exclusive(service));
    read_again();
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in api"));
}

/// The last version kept a link's history under the way that the session wrote it, and a link inside a home behind a
/// link started from the home's history, which named the inner link itself for a folder.
TEST_F(RetargetedLink, KeepsWhatTheVersionBeforeKnewOfALinkInsideAHomeBehindALink) {
    const auto home = folder / "home";
    fs::create_directory_symlink(folder.path(), home);
    type({"typed elsewhere through the home"}, "s2", (home / "cur").native());
    must(scan_exclusive(service));
    must(db.execute("DELETE FROM meta WHERE key LIKE 'link_targets%'"));
    const auto made = absl::ToUnixNanos(latest_link_times((home / "cur").native())->made);
    must(db.execute(
        "INSERT INTO meta VALUES (?1, ?2)", "link_targets:" + (home / "cur").native(),
        fmt::format(R"([{{"since_ms":{},"folder":"{}"}},{{"since_ms":{},"folder":"{}","seen_ms":{},"made_ns":{}}}])",
                    absl::ToUnixMillis(earliest_time), link.native(), absl::ToUnixMillis(now()), elsewhere.native(),
                    absl::ToUnixMillis(now()), made)));
    must(db.execute("INSERT INTO meta VALUES ('link_targets_v1',''),('link_targets_v2','')"));
    point_at_tracked();
    read_again();
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked folder"));
}

TEST_F(RetargetedLink, UploadsNothingTypedWhileItLedElsewhereBetweenTwoScans) {
    must(scan_exclusive(service));
    advance(Hours(1));
    point_at(tracked, now());
    advance(Hours(1));
    type({"typed in the tracked folder"}, "s2", link.native());
    must(scan_exclusive(service));
    advance(Hours(1));
    point_at(elsewhere, now());
    advance(Hours(1));
    type({"typed elsewhere between the scans"}, "s3", link.native());
    point_at(tracked, now());
    advance(Hours(1));
    type({"typed in the tracked folder again"}, "s4", link.native());
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked folder", "typed in the tracked folder again"));
}

/// A link restored from a backup keeps the time that it had there, which may be older than the scan that saw it lead
/// elsewhere. It was pointed at the tracked folder after that scan all the same.
TEST_F(RetargetedLink, UploadsNothingTypedBeforeWhenItIsPointedAtTheTrackedFolderWithAnOlderTime) {
    must(scan_exclusive(service));
    advance(Hours(1));
    type({"typed elsewhere after the scan"}, "s2", link.native());
    point_at(tracked, ago(Hours(4)));
    must(scan_exclusive(service));
    advance(Hours(1));
    type({"typed in the tracked folder"}, "s3", link.native());
    read_again();
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked folder"));
}

/// The folder of a link may be missing for a while, as on a disk that isn't mounted, and come back.
TEST_F(RetargetedLink, UploadsNothingTypedBeforeWhenItsFolderWasMissingAtAScan) {
    must(scan_exclusive(service));
    fs::rename(elsewhere, folder / "unmounted");
    advance(Hours(1));
    must(scan_exclusive(service));
    fs::rename(folder / "unmounted", elsewhere);
    advance(Hours(1));
    point_at_tracked();
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked folder"));
}

/// Gone, leading nowhere, or leading to a folder that is gone, a link may have led anywhere since the last scan
/// that saw it lead to a folder.
class GoneLink : public RetargetedLink, public testing::WithParamInterface<void (*)(GoneLink&)> {
public:
    static void remove(GoneLink& test) { fs::remove(test.link); }
    static void leave_dangling(GoneLink& test) { test.point_at(test.folder / "nowhere", test.now()); }
    static void remove_its_folder(GoneLink& test) { fs::remove_all(test.elsewhere); }
};

TEST_P(GoneLink, UploadsNothingTypedThroughItSinceTheLastScanThatSawIt) {
    must(scan_exclusive(service));
    point_at_tracked();
    must(upload_exclusive(service));
    advance(Hours(1));
    point_at(elsewhere, now());
    advance(Hours(1));
    type({"typed elsewhere after the upload"}, "s3", link.native());
    GetParam()(*this);
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked folder"));
}

/// A scan that found its way leading nowhere has looked there: a link made there later didn't lead what came before.
TEST_P(GoneLink, UploadsNothingTypedBeforeAScanFoundItGoneWhenALinkIsMadeThereLater) {
    GetParam()(*this);
    must(upload_exclusive(service));
    if (!fs::exists(elsewhere)) {
        fs::create_directory(elsewhere);
    }
    point_at_tracked();
    read_again();
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked folder"));
}

std::string way_it_went(const testing::TestParamInfo<GoneLink::ParamType>& gone) {
    constexpr std::array names{"Removed", "LeftDangling", "WithItsFolderRemoved"};
    return names.at(gone.index);
}

INSTANTIATE_TEST_SUITE_P(Links, GoneLink,
                         testing::Values(&GoneLink::remove, &GoneLink::leave_dangling, &GoneLink::remove_its_folder),
                         way_it_went);

TEST_F(RetargetedLink, SendsAPromptOnceWhenBothAreTrackedAndItIsPointedAtTheOtherWithAnOlderTime) {
    config.projects = {{tracked, "", true, all_history}, {elsewhere, "", true, all_history}};
    save();
    must(upload_exclusive(service));
    point_at(tracked, ago(Hours(4)));
    read_again();
    must(upload_exclusive(service));
    EXPECT_THAT(on_server("project"), ElementsAre(elsewhere.native()));
}

/// A link copied from a machine whose clock was ahead, or made on a file server whose clock is, is dated later than
/// the scans that see it, though it doesn't change.
TEST_F(RetargetedLink, KeepsWhatIsTypedAfterAScanThatSawItWhenItIsDatedAhead) {
    point_at(tracked, now() + Hours(24));
    must(scan_exclusive(service));
    advance(Hours(1));
    type({"typed in the tracked folder"}, "s2", link.native());
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed elsewhere", "typed in the tracked folder"));
}

/// A scan saw the link before any session was in a folder under it.
TEST_F(RetargetedLink, UploadsNothingTypedInAFolderUnderItWhileItLedElsewhere) {
    fs::create_directory(elsewhere / "web");
    fs::create_directory(tracked / "web");
    config.projects = {{tracked / "web", "", true, all_history}};
    save();
    must(scan_exclusive(service));
    advance(Hours(1));
    type({"typed in the folder under elsewhere"}, "s2", (link / "web").native());
    advance(Hours(1));
    point_at(tracked, now());
    advance(Hours(1));
    type({"typed in the folder under the tracked one"}, "s3", (link / "web").native());
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the folder under the tracked one"));
}

TEST_F(RetargetedLink, LeavesEachFolderItsOwnPromptsWhenBothAreTracked) {
    const Texts own{"typed elsewhere|" + elsewhere.native(), "typed in the tracked folder|" + tracked.native()};
    const auto stored = [&] { return rows("content,project", "prompts ORDER BY ts_ms"); };
    const std::vector<Project> both{{tracked, "", true, all_history}, {elsewhere, "", true, all_history}};
    config.projects = both;
    save();
    must(scan_exclusive(service));
    point_at_tracked();
    must(scan_exclusive(service));
    point_at(elsewhere, now());
    read_again();
    must(scan_exclusive(service));
    EXPECT_THAT(stored(), ElementsAreArray(own));

    // Pruned, and read again.
    config.projects = {};
    save();
    advance(Hours(9 * 24));
    must(scan_exclusive(service));
    ASSERT_THAT(stored(), IsEmpty());
    config.projects = both;
    save();
    must(scan_exclusive(service));
    EXPECT_THAT(stored(), ElementsAreArray(own));
}

/// A link made on a machine or file server whose clock is ahead is dated later than the scan that sees it changed.
TEST_F(RetargetedLink, KeepsWhatIsTypedAfterAScanSawItPointedAtTheTrackedFolderWithATimeAhead) {
    must(scan_exclusive(service));
    advance(Hours(1));
    point_at(tracked, now() + Hours(24));
    advance(Hours(1));
    must(scan_exclusive(service));
    advance(Hours(1));
    type({"typed in the tracked folder after the scan"}, "s2", link.native());
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked folder after the scan"));
}

/// `cp -a`, `rsync -a` or `tar` restore a link with the time that it had when it was saved. When it was restored, only
/// the system's time of the change says, which this clock doesn't keep up with.
TEST_F(RetargetedLink, UploadsNothingTypedElsewhereWhenItIsRestoredWithTheTimeThatAScanSaw) {
    must(scan_exclusive(service));
    advance(Hours(1));
    const auto saved = now();
    point_at(tracked, saved);
    advance(Hours(1));
    must(scan_exclusive(service));
    advance(Hours(1));
    point_at(elsewhere, now());
    advance(Hours(1));
    type({"typed elsewhere between the scans"}, "s2", link.native());
    point_at(tracked, saved);
    advance(Hours(1));
    must(scan_exclusive(service));
    advance(Hours(2));
    type({"typed in the tracked folder"}, "s3", link.native());
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked folder"));
}

/// Codex records the folder as it was given, which may name the link in other ways.
TEST_F(RetargetedLink, UploadsNothingTypedBeforeWhenTheFilesAreReadAgainOfAFolderWrittenOtherwise) {
    fs::create_directory(elsewhere / "web");
    fs::create_directory(tracked / "web");
    const auto parent = link.parent_path().native();
    for (const auto& cwd : std::vector<std::string>{parent + "/cur/.", parent + "/cur/web/..", parent + "//cur"}) {
        type({"typed elsewhere in " + cwd}, "s" + std::to_string(cwd.size()), cwd);
    }
    must(scan_exclusive(service));
    point_at_tracked();
    read_again();
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked folder"));
}

/// That version dated its first sight of a link from the link's time, and kept the history for the folder named.
TEST_F(RetargetedLink, KeepsWhatIsTypedAfterAnEarlierVersionsLastScanOfALinkDatedAhead) {
    point_at(tracked, now() + Hours(24));
    must(scan_exclusive(service));
    must(db.execute("UPDATE meta SET value=?1 WHERE key=?2",
                    fmt::format(R"([{{"since_ms":{},"folder":"{}","seen_ms":{}}}])",
                                absl::ToUnixMillis(now() + Hours(24)), tracked.native(), absl::ToUnixMillis(now())),
                    "link_targets:" + link.native()));
    must(db.execute("DELETE FROM meta WHERE key='link_targets_v2'"));
    advance(Hours(1));
    type({"typed in the tracked folder"}, "s2", link.native());
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed elsewhere", "typed in the tracked folder"));
}

TEST_F(RetargetedLink, KeepsWhatIsTypedThroughALinkToTheRootWhenAnEarlierVersionScannedItLast) {
    const auto root = folder / "root";
    fs::create_directory_symlink("/", root);
    const auto time = absl::ToTimespec(ago(Hours(1)));
    const std::array<timespec, 2> times{time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, root.c_str(), times.data(), AT_SYMLINK_NOFOLLOW), 0);
    const auto through = root.native() + tracked.native();
    type({"typed before that version's scan"}, "s2", through);
    must(scan_exclusive(service));
    must(db.execute("DELETE FROM meta WHERE key=?1 OR key='link_targets_v2'", "link_targets:" + root.native()));
    must(db.execute("DELETE FROM prompts WHERE content='typed before that version''s scan'"));
    must(db.execute("INSERT INTO meta VALUES (?1, ?2)", "link_targets:" + through,
                    fmt::format(R"([{{"since_ms":{0},"folder":"{1}","seen_ms":{0}}}])", absl::ToUnixMillis(now()),
                                tracked.native())));
    advance(Hours(1));
    type({"typed after it"}, "s3", through);
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed before that version's scan", "typed after it"));
}

/// Pointed at a folder where the session's folder is a link of its own, to the tracked one, the link is no longer the
/// last on the way. A scan saw where the way led all the same.
TEST_F(RetargetedLink, UploadsNothingTypedInAFolderUnderItWhileItLedElsewhereWhenALinkThereTakesOver) {
    fs::create_directory(elsewhere / "web");
    const auto other = folder / "other";
    fs::create_directory(other);
    fs::create_directory_symlink(tracked, other / "web");
    const auto long_ago = absl::ToTimespec(ago(Hours(24)));  // in this clock's past, as the system's times aren't
    const std::array<timespec, 2> times{long_ago, long_ago};
    ASSERT_EQ(::utimensat(AT_FDCWD, (other / "web").c_str(), times.data(), AT_SYMLINK_NOFOLLOW), 0);
    must(scan_exclusive(service));
    advance(Hours(1));
    type({"typed in the folder under elsewhere"}, "s2", (link / "web").native());
    advance(Hours(1));
    point_at(other, now());
    advance(Hours(1));
    type({"typed in the tracked folder through both links"}, "s3", (link / "web").native());
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked folder through both links"));
}

/// A file system that keeps whole seconds dates a change up to a second before it was made, and so may date a link
/// that a setup script made again just after a scan saw it before that scan.
TEST_F(RetargetedLink, KeepsWhatIsTypedAfterItIsMadeAgainWithinASecondOfAScan) {
    advance(absl::Now() - now() + absl::Milliseconds(900));  // the files' clock, 0.9 s behind this one
    point_at(tracked, ago(Hours(24)));
    must(scan_exclusive(service));
    point_at(tracked, ago(Hours(24)));
    struct stat made_again {};
    ASSERT_EQ(::lstat(link.c_str(), &made_again), 0);
    ASSERT_LT(absl::TimeFromTimespec(made_again.st_ctim), now()) << "made again after the scan by this clock";
    advance(Hours(2));
    type({"typed in the tracked folder after it was made again"}, "s2", link.native());
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed elsewhere", "typed in the tracked folder after it was made again"));
}

/// The system reads ".." after a link in the folder that the link leads to, not beside the link.
TEST_F(RetargetedLink, UploadsNothingTypedBesideWhereItLedWhenTheFolderIsWrittenWithTwoDotsAfterIt) {
    for (const auto& parent : {elsewhere, tracked}) {
        fs::create_directory(parent / "sub");
        fs::create_directory(parent / "web");
    }
    config.projects = {{tracked / "web", "", true, all_history}};
    save();
    point_at(elsewhere / "sub", ago(Hours(2)));
    const auto beside = link.native() + "/../web";
    must(scan_exclusive(service));
    advance(Hours(1));
    type({"typed in web beside where it led"}, "s2", beside);
    advance(Hours(1));
    point_at(tracked / "sub", now());
    advance(Hours(1));
    type({"typed in the tracked web"}, "s3", beside);
    must(upload_exclusive(service));
    EXPECT_THAT(on_server(), ElementsAre("typed in the tracked web"));
}

}  // namespace
}  // namespace copperleaf::test
