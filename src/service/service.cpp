/*
 * Gives each operation its own database connection and arbitrates the state that threads share.
 * The busy flag and the dialog flag are taken with an atomic exchange, so of two simultaneous
 * callers one goes on and the other gets an error at once instead of waiting. The status message
 * and the cached policy are copied in and out under the mutex.
 */
#include "service/service.hpp"

#include "store/config_storage.hpp"
#include "store/database.hpp"

namespace copperleaf {

Result<OpenStore> Service::open_store() const {
    TRY_ASSIGN(auto db, open_database(db_path_));
    TRY_ASSIGN(auto config, load_config_without_token(db));
    return OpenStore{std::move(db), std::move(config)};
}

// The guard isn't read; asking for it makes the caller hold the busy flag.
Result<OpenStore> Service::open_store_with_token(const BusyGuard& /*busy*/) const {
    TRY_ASSIGN(auto db, open_database(db_path_));
    TRY_ASSIGN(auto config, load_config(db, credentials_));
    return OpenStore{std::move(db), std::move(config)};
}

Result<void> Service::unlock_keyring(KeyringUse use) {
    TRY_ASSIGN(const bool locked, credentials_.is_locked(use));
    if (!locked) {
        return {};
    }
    if (asking_.exchange(true)) {
        return fail("请先完成已打开的系统密钥环对话框");
    }
    const auto answer = credentials_.unlock(use);
    // A keyring that ended with its dialog had no answer, and is asked again once it is back.
    if (answer && !*answer) {
        // Set before `asking_` is cleared, so that `has_asked_in_vain` has no moment between the
        // two in which it reads false.
        asked_in_vain_ = true;
    }
    asking_ = false;
    // An outer error means that there was no answer, an inner one that the answer was no; the
    // caller gets either as one plain failure.
    return answer.and_then([](const Result<void>& unlocked) { return unlocked; });
}

Result<bool> Service::is_token_locked() const {
    TRY_ASSIGN(const auto store, open_store());
    return has_token(store.config) ? credentials_.is_locked(KeyringUse::read) : false;
}

Result<BusyGuard> Service::unlock_and_begin_busy() {
    TRY_ASSIGN(const bool locked, busy() ? false : is_token_locked());  // no dialog for work that is refused
    if (locked) {
        TRY(unlock_keyring(KeyringUse::read));
    }
    // The look at the flag above was only a hint. Another operation may have started while the
    // dialog waited, so this call decides.
    return try_begin_busy();
}

Result<BusyGuard> Service::try_begin_busy() {
    if (busy_.exchange(true)) {
        return fail("正在扫描、上传或安装更新，请稍后重试");
    }
    return BusyGuard(busy_);
}

void Service::set_status_message(std::string message) {
    const std::scoped_lock lock(mutex_);
    status_message_ = std::move(message);
}

std::string Service::read_status_message() const {
    const std::scoped_lock lock(mutex_);
    return status_message_;
}

void Service::set_cached_policy(std::string text) {
    const std::scoped_lock lock(mutex_);
    cached_policy_ = std::move(text);
}

std::optional<std::string> Service::cached_policy() const {
    const std::scoped_lock lock(mutex_);
    return cached_policy_;
}

}  // namespace copperleaf
