// The slow steps of `Updates`. They run on the pool, and report through the state machine alone.

#include <functional>
#include <utility>

#include "store/database.hpp"
#include "updates/installed_release.hpp"
#include "updates/updates.hpp"

namespace copperleaf {
namespace {

constexpr UpdateFailure no_policy{UpdateErrorKind::policy, "无法读取服务端版本策略，请检查网络和服务端地址后重试"};
constexpr UpdateFailure bad_signature{UpdateErrorKind::signature,
                                      "更新包签名校验失败，已停止；当前应用和采集记录保持原样"};
constexpr UpdateFailure not_staged{UpdateErrorKind::install, "无法暂存更新包，当前软件和本机数据保持原样"};

/// The check doesn't wait for the database, which a scan may be writing to.
void spawn_store_policy_cache(ThreadPool& pool, const Service& service, const CachedPolicy& cached) {
    pool.spawn([&service, cached] { ignore_failure(store_policy_cache(service.db_path(), cached)); });
}

/// The release is remembered through the restart. Should the program that the restart brings up still be the old
/// one, it then knows that this release didn't take, and doesn't install it again by itself.
///
/// The record is committed only once the new program is in place. A program ended before that is the old one
/// still, which remembers nothing and installs the release as if it had never begun; a failed installation leaves
/// the record as it was. The write lock is taken first, so that committing can hardly fail.
Result<void> install_remembered(HeldUpdate update, const fs::path& db_path, std::string_view public_key,
                                Installer& installer) {
    TRY_ASSIGN(auto db, open_database(db_path));
    TRY_ASSIGN(auto recording, db.begin());
    TRY(write_installed_release(db, update.server, InstalledRelease{update.release.version, running_version()}));
    TRY(install_staged_update(std::move(update), public_key, installer));
    // The new program is in place whatever becomes of the record. Without it, one that doesn't take installs this
    // release once more, and is held back after that.
    ignore_failure(recording.commit());
    return {};
}

}  // namespace

void Updates::update_check_job(const Job& job) {
    auto release = find_release(job);
    if (!release) {
        state_.record_update_failure(job, release.error());
    } else if (!*release) {
        state_.record_no_release(job);
    } else {
        state_.record_found_update(job, **std::move(release));
        ignore_failure(daily_update_check());
    }
}

UpdateResult<std::optional<Release>> Updates::find_release(const Job& job) {
    TRY_ASSIGN(const auto policy, or_failure(fetch_client_policy(job.server), no_policy));
    const CachedPolicy cached{.base = job.server.text(), .policy = policy};
    state_.record_policy(job, cached);
    spawn_store_policy_cache(pool_, service_, cached);

    TRY_ASSIGN(auto release, fetch_release(job.server));
    if (release) {
        TRY(check_release(*release, job.server, policy));
        if (state_.holds_back(release->version)) {
            return tl::unexpected(not_installed);
        }
    }
    return release;
}

void Updates::download_update_job(const Job& job, HeldUpdate update) {
    auto package = fetch_verified_package(job, update.release);
    if (!package) {
        state_.record_update_failure(job, package.error());
        return;
    }
    update.package = *std::move(package);
    state_.record_download(job, std::move(update));
    ignore_failure(daily_update_check());
}

/// Nothing reaches the disk before its signature has been checked.
UpdateResult<StagedPackage> Updates::fetch_verified_package(const Job& job, const Release& release) {
    const auto on_progress = std::bind_front(&UpdateStateMachine::record_progress, &state_, job);
    TRY_ASSIGN(const auto bytes, download_package(release, on_progress));
    TRY(or_failure(verify_package(bytes, release, public_key_), bad_signature));
    return or_failure(stage_update_package(bytes), not_staged);
}

void Updates::install_update_job(HeldUpdate update, BusyGuard busy) {
    if (!install_remembered(std::move(update), service_.db_path(), public_key_, installer_)) {
        state_.set_install_failed();
        return;
    }
    busy_until_restart_ = std::move(busy);
    state_.set_update_ready();
    run_in_turn(restart_);
}

}  // namespace copperleaf
