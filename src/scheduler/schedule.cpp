#include "scheduler/schedule.hpp"

#include <algorithm>
#include <thread>

#include <pthread.h>

#include "scheduler/timing.hpp"
#include "service/scan.hpp"
#include "service/upload.hpp"

namespace copperleaf {
namespace {

constexpr std::chrono::seconds tick(30);

Result<void> upload_pass(Service& service, const BusyGuard& busy, OpenStore& store, Time now) {
    TRY(mark_upload_attempt(store.db, store.config, now));
    TRY_ASSIGN(const auto runs, upload_prompts(service, busy));
    if (std::ranges::count(runs, to_string(RunStatus::failed), &UploadRun::status) > 0) {
        return fail("同步未全部确认，待上传内容已保留，5 分钟后自动重试");
    }
    return mark_upload_success(store.db, store.config, service.now());
}

/// After a login without a password the keyring is locked, and nothing else may ever ask for it.
Result<void> require_unlocked_keyring(Service& service) {
    TRY_ASSIGN(bool locked, service.is_token_locked());
    if (locked && !service.has_asked_in_vain()) {
        service.set_status_message("正在等待解锁系统密钥环，解锁后自动继续同步");
        service.defer_sync();
        ignore_failure(service.unlock_keyring(KeyringUse::read));
        TRY_ASSIGN(locked, service.is_token_locked());
    }
    if (locked) {
        return fail("系统密钥环已锁定，解锁后自动继续同步；点击“扫描”可再次打开解锁对话框");
    }
    return {};
}

/// The first pass that has the token again syncs at once, and replaces the message. An update needn't wait for that.
Failure pause_sync(Service& service, const Error& reason) {
    service.defer_sync();
    return Failure(reason);
}

Result<void> scan_if_due(Service& service, const BusyGuard& busy, OpenStore& store, bool requested) {
    TRY_ASSIGN(const bool due, is_scan_due(store.db, service.now()));
    if (requested || due) {
        TRY(scan_and_sync(service, busy));
    }
    return {};
}

Result<void> sync_if_due(Service& service) {
    if (service.busy()) {
        return {};  // a request stays for the next pass
    }
    if (const auto unlocked = require_unlocked_keyring(service); !unlocked) {
        return pause_sync(service, unlocked.error());
    }
    const auto busy = service.try_begin_busy();
    if (!busy) {
        return {};
    }
    auto store = service.open_store_with_token(*busy);
    if (!store) {
        return pause_sync(service, store.error());
    }
    if (is_token_lost(store->config)) {
        service.defer_sync();
        TRY(scan_if_due(service, *busy, *store, false));
        return fail("系统密钥环中找不到已保存的采集密钥，请在设置中重新填写；本机采集继续运行");
    }
    const auto now = service.now();
    const bool requested = service.take_sync_request();
    TRY_ASSIGN(const auto marks, read_upload_marks(store->db, store->config));
    if (sync_configured(store->config) && (requested || is_upload_due(marks, now))) {
        return upload_pass(service, *busy, *store, now);
    }
    return scan_if_due(service, *busy, *store, requested);
}

}  // namespace

void run_sync_pass(Service& service) {
    if (const auto synced = sync_if_due(service); !synced) {
        service.set_status_message(synced.error().message);
    }
}

void schedule_loop(Service& service, Updates& updates, const Wait& wait) {
    do {
        run_sync_pass(service);
        if (const auto checked = updates.daily_update_check(); !checked) {
            service.set_status_message(fmt::format("更新检查暂未完成：{}；本机采集继续运行", checked.error().message));
        }
    } while (wait(tick));
}

Result<void> spawn_schedule_thread(Service& service, Updates& updates) {
    const auto sleep = [](std::chrono::seconds duration) {
        std::this_thread::sleep_for(duration);
        return true;
    };
    try {
        std::thread thread([&service, &updates, sleep] { schedule_loop(service, updates, sleep); });
        constexpr std::size_t max_name_bytes = 15;  // the kernel keeps no more
        pthread_setname_np(thread.native_handle(), std::string("copperleaf-schedule", max_name_bytes).c_str());
        thread.detach();
    } catch (const std::system_error& error) {
        return fail(error.code());
    }
    return {};
}

}  // namespace copperleaf
