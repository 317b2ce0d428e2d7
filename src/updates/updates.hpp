#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/thread_pool.hpp"
#include "platform/installer.hpp"
#include "service/service.hpp"
#include "updates/check_days.hpp"
#include "updates/state.hpp"

namespace copperleaf {

/// Updates the program from the configured server: check, download, install, restart.
///
/// Any thread may call anything. A call does short database work at most, and answers with the status
/// that its step begins in; the step itself runs on the pool, and its outcome shows in later statuses.
class Updates {
public:
    /// `public_key` is a minisign public-key file, as it is or in base64. `restart` is called on the pool
    /// after an installation. It may return, and the busy flag then stays taken.
    Updates(Service& service, ThreadPool& pool, Installer& installer, std::string_view public_key,
            std::function<void()> restart);

    /// Waits for the pool, on which jobs may still be running.
    ~Updates();

    /// Runs the page's commands on the pool, but one at a time, so that no status overtakes a later one. A
    /// restart waits its turn among them, and so comes after the answer to the command that caused it.
    void run_in_turn(ThreadPool::Task command);

    /// The status for the server that is configured now.
    UpdateStatus refresh_update_status();

    /// Counts as today's check. While another step is under way, it only reports that one.
    Result<UpdateStatus> check_for_update(UpdateTrigger trigger);

    /// Needs the state `available`.
    Result<UpdateStatus> start_update_download(UpdateTrigger trigger);

    /// Needs the state `downloaded`, and the busy flag, which keeps scans and uploads out until the end.
    Result<UpdateStatus> start_update_install(UpdateTrigger trigger);

    /// Checks if that is due today. Otherwise it moves a found update on by one step, as far as the user
    /// allows, unless a requested sync has yet to start.
    Result<void> daily_update_check();

    /// The first `daily_update_check`, whose failure shows in the status, after the installer has removed what
    /// an installation cut short left behind. Later calls do nothing.
    void startup_update_check();

    /// For a process that ends without destructors, so that it leaves no staged package behind.
    void discard_held_update();

private:
    using Job = UpdateStateMachine::Job;

    UpdateStatus start_job(ThreadPool::Task job);
    void advance_found_update(UpdateState state, bool auto_install);

    // In jobs.cpp.
    void update_check_job(const Job& job);
    void download_update_job(const Job& job, HeldUpdate update);
    void install_update_job(HeldUpdate update, BusyGuard busy);
    UpdateResult<std::optional<Release>> find_release(const Job& job);
    UpdateResult<StagedPackage> fetch_verified_package(const Job& job, const Release& release);

    Service& service_;
    ThreadPool& pool_;
    Installer& installer_;
    std::string public_key_;
    std::function<void()> restart_;

    UpdateStateMachine state_;
    CheckDays days_;
    TaskSequence commands_;
    std::atomic<bool> startup_check_started_ = false;
    std::optional<BusyGuard> busy_until_restart_;
};

}  // namespace copperleaf
