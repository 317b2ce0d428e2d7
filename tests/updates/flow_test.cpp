#include <thread>

#include "scheduler/schedule.hpp"
#include "updates/update_fixture.hpp"

namespace copperleaf::test {
namespace {

using testing::IsEmpty;
using testing::SizeIs;

class Updating : public UpdateFixture {
protected:
    /// Starts the download as the user would, and returns the status once half of the package has arrived.
    json::object download_half(Delivery delivery = Delivery::whole) {
        // The fault must be set before the download starts. It has no `times`, so later downloads
        // would be held as well.
        server.misbehave("downloads/", {.delivery = delivery, .hold = Hold::at_half_of_body});
        settled_after("check_update");
        EXPECT_EQ(must(call("install_update")).at("state"), "downloading");
        EXPECT_TRUE(server.wait_until_holding());
        const auto deadline = system_time() + absl::Seconds(30);
        // The server has sent half by now, but the client may not have counted it yet. After 30
        // seconds the status is returned as it is, and the caller's comparison fails.
        while (status()["downloaded_bytes"] != package.size() / 2 && system_time() < deadline) {
            std::this_thread::yield();
        }
        return status();
    }

    // Expects exactly one restart, so it suits a test that has installed once.
    void expect_installed() {
        const auto last = settled();
        EXPECT_EQ(last.at("state"), "ready");
        EXPECT_EQ(last.at("message"), "更新已安装，正在重启");
        EXPECT_EQ(must(read_file(program)), new_program);
        EXPECT_EQ(restarts, 1);
    }

    // Counts requests for the policy, with which a check begins. Those under `other/` count too.
    std::size_t checks() const { return server.requests("api/client-policy").size(); }
};

// The credential store refuses everything, so any step that needed the token would fail here.
TEST_F(Updating, ByHandGoesFromIdleToReadyWithoutTheToken) {
    credentials.refuse(MemoryCredentialStore::Refuse::everything);
    // Compared as text, which fixes the order of the members as well as their values.
    EXPECT_EQ(json::serialize(status()),
              fmt::format(R"({{"state":"idle","current_version":"{}","latest_version":null,"minimum_version":null,)"
                          R"("update_required":false,"notes":null,"downloaded_bytes":0,"total_bytes":null,)"
                          R"("message":"点击检查新版本","error_kind":null,"busy":false,"can_install":false}})",
                          product::version));
    EXPECT_EQ(error_of(call("install_update")), "更新尚未下载完成，请稍后重试");

    EXPECT_EQ(must(call("check_update")).at("state"), "checking");
    auto found = settled();
    EXPECT_EQ(found["state"], "available");
    EXPECT_EQ(found["latest_version"], "9000.0.0");
    EXPECT_EQ(found["notes"], "更快了");
    EXPECT_EQ(found["can_install"], true);

    // One command both downloads and installs when the user asks.
    must(call("install_update"));
    expect_installed();
    // The service stays busy after the installation, because the restart is about to come.
    EXPECT_EQ(error_of(call("scan_prompts")), busy_message);

    Texts requests;
    // The list is a copy, so `[]` may add a missing header to it without touching the server's
    // record.
    for (auto& request : server.requests()) {
        requests.push_back(request.path + " " + request.headers["accept"]);
        EXPECT_FALSE(request.headers.contains("authorization"));
    }
    EXPECT_THAT(requests, testing::ElementsAre("/api/client-policy */*",
                                               fmt::format("/api/updates/{}/{}/{} application/json", product::update_os,
                                                           product::update_arch, product::version),
                                               "/downloads/updates/new.tar.gz application/octet-stream"));
}

TEST_F(Updating, TheScheduleInstallsByItselfAfterItsSync) {
    must(call("set_auto_install_updates", {{"enabled", true}}));
    type({"typed before the update"});
    service.request_sync();
    // The callback returns false, so the loop comes back to the test instead of waiting for
    // another tick.
    schedule_loop(service, *updates, [](auto /*tick*/) { return false; });

    expect_installed();
    EXPECT_EQ(on_server(), Texts{"typed before the update"});
}

// The sync can't get its token, but an update needs none and must not wait for it. The last line
// checks that the update leaves the sync's message in place.
TEST_F(Updating, TheScheduleInstallsByItselfWhileTheKeyringHoldsItsSyncUp) {
    must(call("set_auto_install_updates", {{"enabled", true}}));
    credentials.locked = true;  // and its dialog is cancelled
    service.request_sync();
    schedule_loop(service, *updates, [](auto /*tick*/) { return false; });

    expect_installed();
    EXPECT_THAT(service.read_status_message(), testing::StartsWith("系统密钥环已锁定"));
}

TEST_F(Updating, AnAutomaticUpdateWaitsForARequestedSyncAndFollowsTheSwitch) {
    config.auto_install_updates = true;
    save();
    updates->startup_update_check();
    EXPECT_EQ(settled()["state"], "available");

    // Takes the pending request away, so that no requested sync is left for the automatic update
    // to wait for.
    service.take_sync_request();
    {
        // While this guard lives the service is busy: the package can be fetched but not
        // installed.
        const auto scanning = must(service.try_begin_busy());
        EXPECT_EQ(settled_after_daily_check()["state"], "downloaded");
    }
    must(call("set_auto_install_updates", {{"enabled", false}}));
    EXPECT_EQ(settled_after_daily_check()["state"], "downloaded");
    // With the switch off, an automatic trigger changes nothing and returns the status, where the
    // package is still ready for the user.
    EXPECT_TRUE(must(updates->start_update_install(UpdateTrigger::automatic)).can_install);

    must(call("set_auto_install_updates", {{"enabled", true}}));
    // No new day is needed: a daily check also carries on with a package that is already there.
    must(updates->daily_update_check());
    expect_installed();
}

TEST_F(Updating, ShowsProgressAndStartsNothingElseMeanwhile) {
    auto half = download_half();
    EXPECT_EQ(half["downloaded_bytes"], package.size() / 2);
    EXPECT_EQ(half["total_bytes"], package.size());
    EXPECT_EQ(half["busy"], true);
    EXPECT_EQ(half["can_install"], false);

    // Returns the status of the download and starts no check, which the count of 1 at the end
    // confirms.
    EXPECT_EQ(must(call("check_update")), half);
    // Downloading doesn't occupy the service, unlike installing.
    EXPECT_EQ(error_of(call("scan_prompts")), no_error);
    server.release();
    expect_installed();
    EXPECT_EQ(checks(), 1);
}

TEST_F(Updating, ShowsProgressWithoutATotalWhenNoneIsAnnounced) {
    auto half = download_half(Delivery::unsized);
    EXPECT_EQ(half["downloaded_bytes"], package.size() / 2);
    EXPECT_EQ(half["total_bytes"], nullptr);
    server.release();
    expect_installed();
}

// The package is half there when the address changes. Its download must neither show up in the new
// server's status nor leave a file behind.
TEST_F(Updating, AChangeOfServerDropsTheDownloadUnderWay) {
    download_half();
    config.server_url = server.url() + "other/";
    save_and_sync();
    const auto reset = status();
    EXPECT_EQ(reset.at("state"), "idle");
    EXPECT_EQ(reset.at("downloaded_bytes"), 0);

    const auto scanning = must(service.try_begin_busy());
    // The new server offers nothing, so a state such as "downloaded" could come only from the
    // dropped download.
    server.set_feed(nullptr);
    server.release();
    auto last = settled();
    EXPECT_EQ(last["state"], "up_to_date");  // from the new server's daily check
    EXPECT_EQ(last["downloaded_bytes"], 0);
    EXPECT_THAT(names_in(staging), IsEmpty());
}

TEST_F(Updating, AServerChangedAndChangedBackUnseenLeavesNoCheckHanging) {
    // Just one failure, so that the check at the end of the test gets a real answer.
    server.misbehave("api/client-policy", {.status = 500, .hold = Hold::before_answer, .times = 1});
    must(call("check_update"));
    ASSERT_TRUE(server.wait_until_holding());
    config.server_url = server.url() + "other/";
    save_and_sync();
    // The check ends while the other address is configured, and no status is read until the first
    // address is back. Its outcome must not be lost in a way that leaves "checking" standing for
    // good.
    server.release();
    pool.wait_until_idle();
    config.server_url = server.url();
    save_and_sync();

    EXPECT_EQ(status()["state"], "idle");
    EXPECT_EQ(settled_after("check_update")["state"], "available");
}

TEST_F(Updating, AnInstallationWaitsForAnUploadAndThenKeepsOthersOut) {
    download();
    // The staged package is readable and writable by its owner alone.
    EXPECT_EQ(fs::status(staging / names_in(staging).at(0)).permissions(), static_cast<fs::perms>(0600));
    type({"being uploaded"});
    server.misbehave("api/collector/prompts", {.hold = Hold::before_answer});
    // The call doesn't return while the server holds the upload, so it needs a thread of its own.
    auto upload = std::async(std::launch::async, [this] { return call("upload_now"); });
    EXPECT_TRUE(server.wait_until_holding());
    EXPECT_EQ(error_of(call("install_update")), busy_message);
    EXPECT_EQ(status()["state"], "downloaded");
    EXPECT_EQ(status()["can_install"], false);
    server.release();
    must(upload.get());

    // Set before the installation starts, because the hook runs in the middle of it.
    installer.before = [this] {
        EXPECT_EQ(error_of(call("scan_prompts")), busy_message);
        EXPECT_EQ(error_of(call("upload_now")), busy_message);
    };
    // The package is already there, so the state goes straight to "installing".
    EXPECT_EQ(must(call("install_update")).at("state"), "installing");
    expect_installed();
}

TEST_F(Updating, TheUsersRequestIsRememberedUntilTheServiceIsFree) {
    settled_after("check_update");
    {
        const auto scanning = must(service.try_begin_busy());
        EXPECT_EQ(settled_after("install_update")["state"], "downloaded");
    }
    // Installs although this test hasn't turned automatic installation on: the user's earlier
    // request still counts.
    must(updates->daily_update_check());
    expect_installed();
}

TEST_F(Updating, QuittingLeavesNoStagedPackage) {
    download();
    updates->discard_held_update();
    expect_nothing_changed();
}

// The day of the last check is kept for each server. A second call on the same day asks nothing, a
// restart doesn't forget it, and another address starts afresh without any time passing.
TEST_F(Updating, ChecksOncePerDayAndServerEvenAcrossRestarts) {
    server.set_feed(nullptr);
    EXPECT_EQ(settled_after_daily_check()["message"], "当前已是可用最新版本");
    EXPECT_EQ(settled_after_daily_check()["state"], "up_to_date");
    relaunch();
    EXPECT_EQ(settled_after_daily_check()["state"], "checked_today");
    EXPECT_EQ(checks(), 1);

    advance(absl::Hours(24));
    settled_after_daily_check();
    settled_after_daily_check();
    EXPECT_EQ(checks(), 2);

    config.server_url = server.url() + "other/";
    save_and_sync();
    settled_after_daily_check();
    EXPECT_EQ(checks(), 3);
}

// The required version blocks uploads, and both versions are still known after a restart,
// `latest_version` with its `v` as it was sent.
TEST_F(Updating, ThePolicyIsKeptAndANewerVersionInItIsLookedForAfterARestart) {
    server.set_policy("8000.0.0", "v9000.0.0");
    server.set_feed(nullptr);
    EXPECT_EQ(settled_after("check_update")["message"], "服务端要求升级，但尚未提供当前平台更新包，请联系管理员");
    EXPECT_THAT(error_of(call("upload_now")), testing::StartsWith("服务端要求 v8000.0.0 或以上"));

    relaunch();
    auto remembered = status();
    EXPECT_EQ(remembered["minimum_version"], "8000.0.0");
    EXPECT_EQ(remembered["latest_version"], "v9000.0.0");
    EXPECT_EQ(remembered["update_required"], true);
    settled_after_daily_check();
    settled_after_daily_check();
    // The first check was made by hand on this same day. The remembered newer version is reason
    // for one more after the restart, and the second daily call adds none.
    EXPECT_EQ(checks(), 2);
}

TEST_F(Updating, AFailedCheckKeepsADownloadedUpdateUnlessItIsNowTooOld) {
    download();
    server.misbehave("api/updates/", {.status = 503});
    // The error is reported beside the kept state, so the user can still install what was
    // downloaded.
    auto kept = settled_after("check_update");
    EXPECT_EQ(kept["state"], "downloaded");
    EXPECT_EQ(kept["error_kind"], "network");
    EXPECT_EQ(kept["latest_version"], "9000.0.0");
    EXPECT_EQ(kept["can_install"], true);

    // Now 9000.0.0, which was downloaded, is below the minimum, and the feed still fails, so there
    // is nothing left to offer.
    server.set_policy("9000.0.1");
    EXPECT_EQ(settled_after("check_update")["state"], "failed");

    server.behave();
    server.set_feed(nullptr);
    // The failure alone leaves the package on disk.
    EXPECT_THAT(names_in(staging), SizeIs(1));
    EXPECT_EQ(settled_after("check_update")["state"], "up_to_date");
    expect_nothing_changed();
}

TEST_F(Updating, ChecksGoAheadAndCountWhileAScanIsWriting) {
    const std::function<void()> checks_of_each_kind[] = {
        [this] { EXPECT_EQ(must(call("check_update")).at("state"), "checking"); },
        [this] { updates->startup_update_check(); },
    };
    for (const auto& check : checks_of_each_kind) {
        const auto checks_before = checks();
        // An open write transaction keeps the check from recording its day. It must show its
        // result all the same.
        auto scan = must(db.begin());
        check();
        while (status()["state"] == "checking") {
            std::this_thread::yield();
        }
        // The day can't be in the database yet, but this must not lead to a second check.
        must(updates->daily_update_check());
        EXPECT_EQ(status()["state"], "available");
        must(scan.commit());

        // Gives the delayed record time to be written, for after `relaunch` only the database can
        // tell that today's check was made.
        pool.wait_until_idle();
        relaunch();
        EXPECT_EQ(settled_after_daily_check()["state"], "checked_today");
        EXPECT_EQ(checks(), checks_before + 1);
        // Starts a new day, so that the next kind of check isn't taken for a repetition.
        advance(absl::Hours(24));
    }
}

TEST_F(Updating, CommandsWaitForTheDatabaseOffTheWindowsThreadAndInOrder) {
    server.misbehave("api/client-policy", {.hold = Hold::before_answer});
    must(db.execute_batch("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT"));  // shuts out readers too
    // Four commands are started while the database is locked. Their answers show the order: "idle"
    // before the check, "checking" after it.
    auto before = start("update_status");
    auto check = start("check_update");
    auto after = start("update_status");
    auto install = start("install_update");
    // SQLite gives up an exclusive lock only at the next access after the mode is back to normal,
    // hence the query.
    must(db.execute_batch("PRAGMA locking_mode=NORMAL; SELECT count(*) FROM meta"));

    EXPECT_EQ(must(before.get()).at("state"), "idle");
    EXPECT_EQ(must(check.get()).at("state"), "checking");
    EXPECT_EQ(must(after.get()).at("state"), "checking");
    EXPECT_EQ(error_of(install.get()), "更新尚未下载完成，请稍后重试");
    EXPECT_TRUE(server.wait_until_holding());
    server.release();
}

/// With automatic installation on, a release whose program reports the old version still, as the one that a
/// failed build leaves behind does when it is packed under a new version.
class UpdatingToAnUnchangedVersion : public Updating {
protected:
    // The minimum of 0.0.0 requires no update, so what happens next is due to the switch and not
    // to a forced upgrade.
    UpdatingToAnUnchangedVersion() {
        server.set_policy("0.0.0", "9000.0.0");
        must(call("set_auto_install_updates", {{"enabled", true}}));
    }

    /// Has the schedule check on until there is nothing left for it to do, and returns the status then.
    json::object left_alone() {
        // One call may only get as far as one step, such as a download, and the next goes on from
        // there.
        for (int tick = 0; tick < 3; ++tick) {
            settled_after_daily_check();
        }
        return status();
    }

    // The signature's trusted comment names the same version as the feed. An address is needed
    // when the package has to lie under another server's folder.
    void publish_newer(const std::string& address = {}) {
        publish(package, signer.sign(package, {.trusted_comment = "version:9000.0.1"}), address, "9000.0.1");
    }

    static void expect_held_back(const json::object& last) {
        EXPECT_EQ(last.at("state"), "failed");
        EXPECT_EQ(last.at("error_kind"), "install");
        EXPECT_EQ(last.at("message"), "更新未安装成功；当前应用和本机数据已保留，请重新检查版本");
        EXPECT_EQ(last.at("can_install"), false);
    }

    std::size_t downloads() const { return server.requests("downloads/").size(); }
};

// The program still reports the old version after the restart, so 9000.0.0 looks new again each
// time. Without a record of the installation it would be installed and restarted forever.
TEST_F(UpdatingToAnUnchangedVersion, InstallsItOnceByItselfWhateverTheFeedSays) {
    left_alone();
    ASSERT_EQ(restarts, 1);
    struct Restart {
        const char* name;
        absl::Duration later;
        std::optional<std::string> latest;
    };
    const std::vector<Restart> restarts_after{
        {"at once", absl::ZeroDuration(), "9000.0.0"},
        {"on the next day, which checks at the start", absl::Hours(24), "9000.0.0"},
        {"when the policy names no release", absl::ZeroDuration(), std::nullopt},
        {"and checks a day later", absl::Hours(24), std::nullopt},
    };
    for (const auto& [name, later, latest] : restarts_after) {
        SCOPED_TRACE(name);
        server.set_policy("0.0.0", latest);
        relaunch();
        advance(later);
        expect_held_back(status());
        updates->startup_update_check();
        expect_held_back(left_alone());
    }
    // The first check and one for each of the two advances by a day. The restarts on the same day
    // add none, and the package isn't fetched again.
    EXPECT_EQ(checks(), 3);
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(restarts, 1);
}

TEST_F(UpdatingToAnUnchangedVersion, HoldsItBackUntilTheUserANewerReleaseOrAnotherServerAsks) {
    const auto switch_to = [this](bool on) { must(call("set_auto_install_updates", {{"enabled", on}})); };
    struct Ask {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Ask> asks{
        {"the user installs it",
         [&] {
             // Turned off so that the check stops at the offer and it is the user's own command
             // that installs.
             switch_to(false);
             EXPECT_EQ(settled_after("check_update")["can_install"], true);
             settled_after("install_update");
         }},
        {"the user checks again",
         [&] {
             // Here the check itself is the request, and the switch does the rest.
             switch_to(true);
             settled_after("check_update");
         }},
        {"a newer release",
         [&] {
             publish_newer();
             // A new day is needed for the schedule to look at the feed and find the newer
             // release.
             advance(absl::Hours(24));
             left_alone();
         }},
        {"another server",
         [&] {
             config.server_url = server.url() + "other/";
             config.auto_install_updates = true;
             save_and_sync();
             // A package is accepted only from the configured server's own update folder, so the
             // address moves along with the server.
             publish_newer(server.url() + "other/downloads/updates/new.tar.gz");
             EXPECT_EQ(status()["state"], "idle");
             left_alone();
         }},
    };
    left_alone();
    // `installed` starts at 1 for the installation above, and each of the four asks adds one,
    // which makes 5.
    for (int installed = 1; const auto& [name, act] : asks) {
        SCOPED_TRACE(name);
        relaunch();
        expect_held_back(status());
        act();
        EXPECT_EQ(restarts, ++installed);
    }

    // The older release, which was installed once already, is offered again.
    relaunch();
    // This server's last installation was 9000.0.1. The older 9000.0.0 must be held back too, so
    // the count stays at 5.
    config.server_url = server.url();
    save_and_sync();
    publish(package, signer.sign(package));
    advance(absl::Hours(24));
    expect_held_back(left_alone());
    EXPECT_EQ(restarts, 5);
}

// The user asks while the day's check is still waiting for the server: the answer is the user's.
TEST_F(UpdatingToAnUnchangedVersion, TheUsersCheckDuringTheDailyOneLooksAgain) {
    left_alone();
    relaunch();
    advance(absl::Hours(24));
    server.misbehave("api/client-policy", {.hold = Hold::before_answer, .times = 1});
    // The daily check alone would leave the release held back. The user's request arrives while it
    // runs and must not be swallowed by it, so one more installation follows.
    must(updates->daily_update_check());
    ASSERT_TRUE(server.wait_until_holding());
    EXPECT_EQ(must(call("check_update")).at("state"), "checking");
    server.release();
    left_alone();
    EXPECT_EQ(restarts, 2);
}

TEST_F(UpdatingToAnUnchangedVersion, HoldsBackOnlyWhatThisVeryVersionInstalled) {
    left_alone();
    ASSERT_EQ(restarts, 1);
    // As when the user has put an older program in place by hand since: that one installed nothing.
    must(db.execute("UPDATE meta SET value='9000.0.0 0.8.0' WHERE key LIKE 'desktop_update_installed:%'"));
    // Makes sure that the pattern hit the one record, or the rest would prove nothing.
    ASSERT_EQ(db.changes(), 1);
    relaunch();
    EXPECT_EQ(status()["state"], "idle");
    left_alone();
    EXPECT_EQ(restarts, 2);
    relaunch();
    expect_held_back(status());
}

// A logout or a kill ends the program while it installs, and the next start finds the disk as it was then.
TEST_F(UpdatingToAnUnchangedVersion, AnInstallationCutShortGoesAheadAgainByItselfAndOnlyOnce) {
    // Usable both after `DELETE FROM` and as the source for `rows`.
    constexpr auto record = "meta WHERE key LIKE 'desktop_update_installed:%'";
    struct Moment {
        const char* name;
        std::function<void()> ObservedInstaller::*hook;
        bool new_program_beside;
    };
    const Moment moments[] = {
        {"before the new program is in place", &ObservedInstaller::before, true},
        {"as soon as it is", &ObservedInstaller::after, false},
    };
    for (const auto& [name, moment, new_program_beside] : moments) {
        SCOPED_TRACE(name);
        // Both moments start from the same point: no record, the old program and a fresh launch.
        must(db.execute(fmt::format("DELETE FROM {}", record)));
        write_file(program, old_program);
        relaunch();
        Texts recorded;
        std::string program_then;
        // Notes the state at the chosen moment while the installation runs on, since the test
        // can't end its own process there.
        installer.*moment = [&] {
            recorded = rows("value", record);  // what is committed, which is all that outlives the program
            program_then = must(read_file(program));
        };
        left_alone();
        // Taken off so that the installation after the restart doesn't overwrite what was noted.
        installer.*moment = [] {};
        const auto restarts_before = restarts.load();

        // The disk as it was at that moment. The installation went on from there, and wrote the same record if any.
        if (recorded.empty()) {
            must(db.execute(fmt::format("DELETE FROM {}", record)));
        }
        write_file(program, program_then);
        if (new_program_beside) {
            // Stands for a new program that was written beside the old one and not yet moved into
            // place.
            write_file(program.parent_path() / ".copperleaf-update-Ab12Cd", new_program);
        }
        relaunch();
        // Idle and not held back: an installation that was cut short doesn't count as done.
        EXPECT_EQ(status()["state"], "idle");
        updates->startup_update_check();
        left_alone();
        EXPECT_EQ(restarts, restarts_before + 1);
        // The file left beside the program must be gone as well.
        EXPECT_THAT(names_in(program.parent_path()), testing::ElementsAre("copperleaf"));
        relaunch();
        expect_held_back(left_alone());
    }
}

TEST_F(Updating, ADailyCheckThatCannotStartIsReported) {
    // The day can't be recorded, so the check can't start. The startup check reports this in the
    // update status, the schedule in the service's message with the database's own text.
    refuse("INSERT ON meta WHEN new.key LIKE 'desktop_update_day:%'");
    updates->startup_update_check();
    EXPECT_EQ(status()["error_kind"], "policy");
    EXPECT_EQ(status()["message"], "启动检查暂未完成，可稍后在软件更新中重试；本机扫描不受影响");

    schedule_loop(service, *updates, [](auto /*tick*/) { return false; });
    EXPECT_EQ(service.read_status_message(), "更新检查暂未完成：refused；本机采集继续运行");
}

}  // namespace
}  // namespace copperleaf::test
