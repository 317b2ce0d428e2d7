#include "updates/updates.hpp"

#include <utility>

#include "config/normalize.hpp"
#include "store/database.hpp"
#include "updates/installed_release.hpp"
#include "updates/stored_settings.hpp"

namespace copperleaf {
namespace {

Result<Url> configured_https_server(const Service& service) {
    TRY_ASSIGN(const auto server, configured_server(service));
    return require_https_server(server.text());
}

/// Without waiting for a scan that is writing, since a late one might forget an installation that came after
/// it. If it can't, the release is held back again after a restart.
void forget_installed_release(const fs::path& db_path, const Url& server) {
    if (auto db = open_database(db_path); db && db->execute_batch("PRAGMA busy_timeout=0")) {
        ignore_failure(write_installed_release(*db, server, std::nullopt));
    }
}

/// The stored policy announces a version that no check of this run has looked for yet.
bool knows_of_newer_version(const UpdateStatus& status) {
    const auto latest = parse_server_version(status.latest_version.value_or(""));
    return status.state == UpdateState::idle && latest && *latest > running_version();
}

}  // namespace

Updates::Updates(Service& service, ThreadPool& pool, Installer& installer, std::string_view public_key,
                 std::function<void()> restart)
    : service_(service),
      pool_(pool),
      installer_(installer),
      public_key_(public_key),
      restart_(std::move(restart)),
      state_(service),
      days_(service, pool),
      commands_(pool) {}

Updates::~Updates() {
    pool_.wait_until_idle();
}

void Updates::run_in_turn(ThreadPool::Task command) {
    commands_.spawn(std::move(command));
}

UpdateStatus Updates::refresh_update_status() {
    return state_.refresh();
}

Result<UpdateStatus> Updates::check_for_update(UpdateTrigger trigger) {
    TRY_ASSIGN(const auto server, configured_server(service_));
    TRY(days_.mark_update_day(server));
    if (trigger == UpdateTrigger::user && state_.look_again(server)) {
        forget_installed_release(service_.db_path(), server);
    }
    const auto job = state_.begin_check(server);
    if (!job) {
        return state_.refresh();
    }
    if (!require_https_server(server.text())) {
        state_.record_update_failure(
            *job, {UpdateErrorKind::policy, "软件更新需要 HTTPS 服务端地址；本机扫描和预览仍可使用"});
        return state_.refresh();
    }
    return start_job([this, job] { update_check_job(*job); });
}

Result<UpdateStatus> Updates::start_update_download(UpdateTrigger trigger) {
    TRY_ASSIGN(const auto server, configured_https_server(service_));
    TRY_ASSIGN(auto download, state_.begin_download(server, trigger));
    return start_job([this, job = download.first, update = std::move(download.second)]() mutable {
        download_update_job(job, std::move(update));
    });
}

Result<UpdateStatus> Updates::start_update_install(UpdateTrigger trigger) {
    TRY_ASSIGN(std::optional busy, service_.try_begin_busy());
    if (trigger == UpdateTrigger::automatic) {
        TRY_ASSIGN(const auto config, stored_config(service_));
        if (!config.auto_install_updates) {
            busy.reset();
            return state_.refresh();
        }
    }
    TRY_ASSIGN(const auto server, configured_https_server(service_));
    TRY_ASSIGN(auto update, state_.begin_install(server));
    return start_job([this, update = std::move(update), busy = *std::move(busy)]() mutable {
        install_update_job(std::move(update), std::move(busy));
    });
}

Result<void> Updates::daily_update_check() {
    TRY_ASSIGN(const auto config, stored_config(service_));
    TRY_ASSIGN(const auto server, normalize_server_url(config.server_url));
    const auto status = state_.refresh();
    TRY_ASSIGN(const bool checked, days_.was_checked_today(server));
    if (is_active(status.state)) {
        return {};
    }
    if (!checked || knows_of_newer_version(status)) {
        TRY(check_for_update(UpdateTrigger::automatic));
    } else if (status.state == UpdateState::idle) {
        state_.set_checked_today();
    } else if (!service_.sync_requested()) {
        advance_found_update(status.state, config.auto_install_updates);
    }
    return {};
}

void Updates::startup_update_check() {
    if (startup_check_started_.exchange(true)) {
        return;
    }
    installer_.remove_leftovers();
    if (!daily_update_check()) {
        state_.set_startup_check_failed();
    }
}

void Updates::discard_held_update() {
    state_.discard_held_update();
}

/// The status is taken first, so the answer doesn't depend on how quick the job is.
UpdateStatus Updates::start_job(ThreadPool::Task job) {
    auto status = state_.refresh();
    pool_.spawn(std::move(job));
    return status;
}

/// A start that is refused, say because a scan is running, is tried again by the next daily check.
void Updates::advance_found_update(UpdateState state, bool auto_install) {
    const auto trigger = state_.download_trigger();
    if (state == UpdateState::available && auto_install) {
        ignore_failure(start_update_download(UpdateTrigger::automatic));
    } else if (state == UpdateState::downloaded && (auto_install || trigger == UpdateTrigger::user)) {
        ignore_failure(start_update_install(trigger));
    }
}

}  // namespace copperleaf
