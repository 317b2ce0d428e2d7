#include "scheduler/schedule.hpp"

#include "scheduler/runtime_status.hpp"
#include "scheduler/timing.hpp"
#include "service/account.hpp"
#include "service/scan.hpp"
#include "service/upload.hpp"
#include "store/migrations.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using absl::Hours;
using absl::Minutes;
using absl::Seconds;
using testing::ElementsAre;
using testing::IsEmpty;

class Schedule : public SyncFixture {
protected:
    /// Runs a pass every 30 seconds, and gives the seconds at which `observed` changed.
    std::vector<std::int64_t> changes_during(absl::Duration duration, const std::string& observed) {
        std::vector<std::int64_t> seconds;
        for (const auto start = now(); now() <= start + duration; advance(Seconds(30))) {
            const auto before = rows("value", "meta WHERE key LIKE " + observed);
            run_sync_pass(service);
            if (rows("value", "meta WHERE key LIKE " + observed) != before) {
                seconds.push_back(absl::ToInt64Seconds(now() - start));
            }
        }
        return seconds;
    }

    std::optional<std::string> next_upload() { return must(runtime_status(service)).next_upload; }
};

TEST_F(Schedule, UploadsAtTheStartAndThenHourly) {
    type({"a"});
    EXPECT_THAT(changes_during(Hours(2), "'upload_success:%'"), ElementsAre(0, 3600, 7200));
    EXPECT_THAT(on_server(), ElementsAre("a"));
}

TEST_F(Schedule, RetriesAFailedUploadEveryFiveMinutes) {
    type({"a"});
    server.misbehave("api/collector/prompts", {.status = 500, .times = 2});
    run_sync_pass(service);
    EXPECT_EQ(service.read_status_message(), "同步未全部确认，待上传内容已保留，5 分钟后自动重试");
    EXPECT_THAT(changes_during(Minutes(20), "'upload_attempt:%'"), ElementsAre(300, 600));
    EXPECT_THAT(on_server(), ElementsAre("a"));
}

TEST_F(Schedule, SaysAtWhichLineItsScanStopped) {
    type({"a"});
    codex.append("s1", R"({"type":"event_msg","payload":"private"})"
                       "\n");
    run_sync_pass(service);
    EXPECT_EQ(must(runtime_status(service)).message,
              "读取会话记录失败，位于 " + codex.session_path("s1").string() + " 第 3 行");
    EXPECT_THAT(on_server(), IsEmpty());
}

TEST_F(Schedule, OnlyScansWithoutAToken) {
    must(credentials.remove());
    EXPECT_THAT(changes_during(Minutes(10), "'last_scan'"), ElementsAre(0, 300, 600));
    EXPECT_THAT(rows("key", "meta WHERE key LIKE 'upload%'"), IsEmpty());

    advance(Hours(-1));
    EXPECT_THAT(changes_during(Minutes(10), "'last_scan'"), IsEmpty());
}

TEST_F(Schedule, SyncsRightAfterASaveAsSoonAsTheServiceIsFree) {
    run_sync_pass(service);
    type({"a"});
    save();
    {
        const auto busy = must(service.try_begin_busy());
        run_sync_pass(service);
        EXPECT_EQ(service.read_status_message(), "设置已保存；配置完成后自动增量同步");
    }
    run_sync_pass(service);
    EXPECT_THAT(on_server(), ElementsAre("a"));
}

TEST_F(Schedule, ChangesNothingWhileTheTokenIsOutOfReachAndThenResumes) {
    using Refuse = MemoryCredentialStore::Refuse;
    const std::vector<std::pair<std::string, std::function<void(bool)>>> outages{
        {"系统密钥环已锁定", [&](bool on) { credentials.locked = on; }},
        {"refused by the test", [&](bool on) { credentials.refuse(on ? Refuse::everything : Refuse::nothing); }},
        {"系统密钥环中找不到", [&](bool on) { must(credentials.write(on ? "another" : StandInServer::token)); }},
    };
    type({"sent"});
    run_sync_pass(service);
    for (const auto& [message, set_outage] : outages) {
        SCOPED_TRACE(message);
        type({message});
        const auto record = rows("value", "meta WHERE key='config'");
        const auto requests = server.requests().size();

        set_outage(true);
        must(run_startup_migrations(db, now()));
        EXPECT_THAT(changes_during(Minutes(10), "'upload%'"), IsEmpty());
        EXPECT_THAT(must(runtime_status(service)).message, testing::StartsWith(message));
        EXPECT_EQ(listed("uploaded"), on_server());
        EXPECT_EQ(rows("value", "meta WHERE key='config'"), record);
        EXPECT_EQ(server.requests().size(), requests);

        set_outage(false);
        run_sync_pass(service);
        EXPECT_EQ(on_server().back(), message);
        EXPECT_EQ(service.read_status_message(), "已同步 1 条提示词到服务端");
    }
    EXPECT_EQ(credentials.dialogs, 1);
}

TEST_F(Schedule, LetsTheUserReviewWhileItsDialogWaits) {
    type({"private", "plain"});
    must(scan_exclusive(service));
    credentials.locked = true;
    credentials.answer_dialog = [&] {
        EXPECT_THAT(must(runtime_status(service)).message, testing::StartsWith("正在等待解锁"));
        EXPECT_EQ(error_of(scan_exclusive(service)), "请先完成已打开的系统密钥环对话框");
        exclude("private");
        return true;
    };
    run_sync_pass(service);
    EXPECT_THAT(on_server(), ElementsAre("plain"));
    EXPECT_EQ(credentials.dialogs, 1);
}

TEST_F(Schedule, LeavesAskingToTheUserOnceTheyHaveCancelled) {
    credentials.locked = true;
    EXPECT_FALSE(scan_exclusive(service));
    EXPECT_FALSE(upload_exclusive(service));
    EXPECT_FALSE(check_server(service));
    run_sync_pass(service);
    EXPECT_EQ(credentials.dialogs, 3);
}

TEST_F(Schedule, AsksAgainWhenTheKeyringEndedWithItsDialog) {
    using Refuse = MemoryCredentialStore::Refuse;
    type({"a"});
    credentials.locked = true;
    credentials.answer_dialog = [&] {
        credentials.refuse(Refuse::everything);
        return false;
    };
    run_sync_pass(service);
    EXPECT_EQ(service.read_status_message(), MemoryCredentialStore::refusal);

    credentials.refuse(Refuse::nothing);  // back, and as locked as before
    credentials.answer_dialog = [] { return true; };
    run_sync_pass(service);
    EXPECT_EQ(credentials.dialogs, 2);
    EXPECT_THAT(on_server(), ElementsAre("a"));
}

TEST_F(Schedule, IsNotStoppedBySettingTheClockBack) {
    EXPECT_FALSE(is_upload_due({ago(Seconds(3599.9)), std::nullopt}, now()));
    EXPECT_FALSE(is_upload_due({std::nullopt, ago(Seconds(299.9))}, now()));
    EXPECT_TRUE(is_upload_due({now() + Hours(1), now() + Hours(1)}, now()));
}

TEST_F(Schedule, TellsWhenTheNextUploadForThisTokenIsDue) {
    must(mark_upload_success(db, config, ago(Hours(2))));
    EXPECT_EQ(next_upload(), "2026-03-05T08:09:10+00:00");
    must(mark_upload_attempt(db, config, ago(Minutes(1))));
    EXPECT_EQ(next_upload(), "2026-03-05T08:13:10+00:00");
    must(mark_upload_success(db, config, ago(Minutes(10))));
    EXPECT_EQ(next_upload(), "2026-03-05T08:59:10+00:00");

    config.collector_token = "another";
    save();
    EXPECT_EQ(next_upload(), "2026-03-05T08:09:10+00:00");
    config.projects.clear();
    save();
    EXPECT_EQ(next_upload(), std::nullopt);
}

}  // namespace
}  // namespace copperleaf::test
