#include "updates/state.hpp"

#include <utility>

#include "store/database.hpp"
#include "updates/installed_release.hpp"
#include "updates/stored_settings.hpp"

namespace copperleaf {

UpdateStatus UpdateStateMachine::refresh() {
    const auto server = configured_server(service_);
    const std::scoped_lock lock(mutex_);
    if (server) {
        note_update_server(*server);
    }
    return update_status_view(status_, service_.busy(), held_.has_value());
}

std::optional<UpdateStateMachine::Job> UpdateStateMachine::begin_check(const Url& server) {
    const std::scoped_lock lock(mutex_);
    note_update_server(server);
    if (is_active(status_.state)) {
        return std::nullopt;
    }
    begin_transfer(UpdateState::checking, "正在检查服务端版本和签名更新信息");
    return Job{server, ++generation_};
}

void UpdateStateMachine::record_policy(const Job& job, const CachedPolicy& cached) {
    while_current(job, [&] {
        if (auto text = cached.text(); text.size() <= max_policy_bytes) {
            service_.set_cached_policy(std::move(text));
        }
        apply_client_policy(cached.policy);
    });
}

void UpdateStateMachine::record_no_release(const Job& job) {
    while_current(job, [&] {
        held_.reset();
        status_.notes.reset();
        enter(UpdateState::up_to_date, status_.update_required
                                           ? "服务端要求升级，但尚未提供当前平台更新包，请联系管理员"
                                           : "当前已是可用最新版本");
    });
}

void UpdateStateMachine::record_found_update(const Job& job, Release release) {
    while_current(job, [&] {
        status_.latest_version = release.version.text();
        status_.notes = release.notes;
        held_ = HeldUpdate{.release = std::move(release), .server = job.server};
        enter(UpdateState::available, "发现新版本，可安装并重启；采集设置与记录会保留");
    });
}

bool UpdateStateMachine::look_again(const Url& server) {
    const std::scoped_lock lock(mutex_);
    note_update_server(server);
    if (status_.state == UpdateState::installing || status_.state == UpdateState::ready) {
        return false;
    }
    not_taken_.reset();
    return true;
}

bool UpdateStateMachine::holds_back(const Version& version) const {
    const std::scoped_lock lock(mutex_);
    return not_taken_ && version <= *not_taken_;
}

Result<std::pair<UpdateStateMachine::Job, HeldUpdate>> UpdateStateMachine::begin_download(const Url& server,
                                                                                          UpdateTrigger trigger) {
    const std::scoped_lock lock(mutex_);
    if (status_.state != UpdateState::available || !held_) {
        return fail("请先检查新版本");
    }
    TRY_ASSIGN(auto update, take_held_update(server));
    install_after_download_ = trigger == UpdateTrigger::user;
    begin_transfer(UpdateState::downloading, "后台下载并验证签名；采集与上传继续运行");
    return std::pair(Job{server, generation_}, std::move(update));
}

// The configuration isn't read for each piece: whoever looks at the status notices a new server first.
void UpdateStateMachine::record_progress(const Job& job, std::size_t piece, std::optional<std::uint64_t> total) {
    const std::scoped_lock lock(mutex_);
    if (generation_ == job.generation) {
        status_.downloaded_bytes += piece;
        status_.total_bytes = total;
    }
}

void UpdateStateMachine::record_download(const Job& job, HeldUpdate update) {
    while_current(job, [&] {
        held_ = std::move(update);
        enter(UpdateState::downloaded, "更新已下载并验证签名，等待采集与上传结束后安装");
    });
}

UpdateTrigger UpdateStateMachine::download_trigger() const {
    const std::scoped_lock lock(mutex_);
    return install_after_download_ ? UpdateTrigger::user : UpdateTrigger::automatic;
}

// The notes are those of the release that is on offer, if any is.
void UpdateStateMachine::record_update_failure(const Job& job, UpdateFailure failure) {
    while_current(job, [&] {
        set_update_failed(failure);
        status_.notes.reset();
        const auto& minimum = status_.minimum_version;
        if (held_ && (!minimum || ClientPolicy{*minimum}.accepts(held_->release.version))) {
            status_.state = held_->package ? UpdateState::downloaded : UpdateState::available;
            status_.latest_version = held_->release.version.text();
            status_.notes = held_->release.notes;
        }
    });
}

Result<HeldUpdate> UpdateStateMachine::begin_install(const Url& server) {
    const std::scoped_lock lock(mutex_);
    if (status_.state != UpdateState::downloaded) {
        return fail("更新尚未下载完成，请稍后重试");
    }
    TRY_ASSIGN(auto update, take_held_update(server));
    if (!update.package) {
        return fail("更新暂存文件不存在，请重新检查版本");
    }
    enter(UpdateState::installing, "签名已验证，空闲安装更新后自动重启");
    return update;
}

void UpdateStateMachine::set_update_ready() {
    const std::scoped_lock lock(mutex_);
    enter(UpdateState::ready, "更新已安装，正在重启");
}

void UpdateStateMachine::set_install_failed() {
    const std::scoped_lock lock(mutex_);
    held_.reset();
    set_update_failed(not_installed);
}

void UpdateStateMachine::discard_held_update() {
    const std::scoped_lock lock(mutex_);
    held_.reset();
}

void UpdateStateMachine::set_checked_today() {
    const std::scoped_lock lock(mutex_);
    if (status_.state == UpdateState::idle) {
        enter(UpdateState::checked_today, "今天已进行过更新检查；可手动重新检查，本机采集继续运行");
    }
}

void UpdateStateMachine::set_startup_check_failed() {
    const std::scoped_lock lock(mutex_);
    if (status_.state == UpdateState::idle) {
        set_update_failed({UpdateErrorKind::policy, "启动检查暂未完成，可稍后在软件更新中重试；本机扫描不受影响"});
    }
}

// A result is only dropped together with the state that waits for it. Were it dropped just because the
// configuration differs or can't be read for a moment, that state would stay active for good.
void UpdateStateMachine::while_current(const Job& job, const std::function<void()>& change) {
    const auto server = configured_server(service_).value_or(job.server);
    const std::scoped_lock lock(mutex_);
    if (generation_ == job.generation && !note_update_server(server)) {
        change();
    }
}

/// Tells whether the server is another one, in which case everything known of the old one is gone.
bool UpdateStateMachine::note_update_server(const Url& server) {
    if (server_ == server) {
        return false;
    }
    server_ = server;
    ++generation_;
    status_ = {};
    held_.reset();
    install_after_download_ = false;
    // Both records are read through one connection, as they are read under the lock.
    auto db = open_database(service_.db_path());
    const auto stored = db ? read_cached_policy_text(*db).value_or(std::nullopt) : std::nullopt;
    if (const auto policy = cached_policy_for(stored, server)) {
        apply_client_policy(*policy);
    }
    note_installed_release(db ? read_installed_release(*db, server).value_or(std::nullopt) : std::nullopt);
    return true;
}

/// A release that this very version installed from this server, and that is newer than it, didn't take. A
/// version that the user put in place by hand since is another, which installed nothing. The status says so
/// from the start, unless the stored policy names a newer release still, which the start-up check then
/// looks for.
void UpdateStateMachine::note_installed_release(const std::optional<InstalledRelease>& installed) {
    const auto running = running_version();
    not_taken_.reset();
    if (!installed || installed->by != running || installed->version <= running) {
        return;
    }
    not_taken_ = installed->version;
    const auto latest = parse_server_version(status_.latest_version.value_or(""));
    if (!latest || *latest <= *not_taken_) {
        set_update_failed(not_installed);
    }
}

Result<HeldUpdate> UpdateStateMachine::take_held_update(const Url& server) {
    auto update = std::exchange(held_, std::nullopt);
    if (!update) {
        return fail("请重新检查新版本");
    }
    if (update->server != server) {
        return fail("服务端地址已更改，请重新检查新版本");
    }
    return *std::move(update);
}

void UpdateStateMachine::apply_client_policy(const ClientPolicy& policy) {
    status_.minimum_version = policy.minimum_version;
    status_.latest_version = policy.latest_version;
    status_.update_required = !policy.accepts(running_version());
}

void UpdateStateMachine::enter(UpdateState state, std::string_view message) {
    status_.state = state;
    status_.message = message;
}

void UpdateStateMachine::begin_transfer(UpdateState state, std::string_view message) {
    enter(state, message);
    status_.downloaded_bytes = 0;
    status_.total_bytes.reset();
    status_.error_kind.reset();
}

void UpdateStateMachine::set_update_failed(UpdateFailure failure) {
    enter(failure.kind == UpdateErrorKind::unsupported ? UpdateState::unsupported : UpdateState::failed,
          failure.message);
    status_.error_kind = failure.kind;
}

}  // namespace copperleaf
