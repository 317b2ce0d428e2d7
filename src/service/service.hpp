#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/time.hpp"
#include "config/app_config.hpp"
#include "platform/credential_store.hpp"
#include "store/sqlite.hpp"

namespace copperleaf {

/// Holds the service's busy flag until it goes. An operation that takes one as a parameter may only
/// run under the flag.
class [[nodiscard]] BusyGuard {
private:
    friend class Service;

    struct Release {
        void operator()(std::atomic<bool>* flag) const { *flag = false; }
    };

    explicit BusyGuard(std::atomic<bool>& flag) : flag_(&flag) {}

    std::unique_ptr<std::atomic<bool>, Release> flag_;
};

/// What most operations begin with: a connection of their own and the configuration.
struct OpenStore {
    Connection db;
    AppConfig config;
};

/// The state that commands, the tray and the schedule thread share. Any thread may call anything.
class Service {
public:
    Service(fs::path db_path, CredentialStore& credentials, Clock clock)
        : db_path_(std::move(db_path)), credentials_(credentials), clock_(std::move(clock)) {}

    const fs::path& db_path() const { return db_path_; }
    CredentialStore& credentials() const { return credentials_; }
    Time now() const { return clock_(); }

    /// Without the token, so that it works whatever state the keyring is in.
    Result<OpenStore> open_store() const;

    /// For an operation that talks to the server. It fails while the keyring is locked, and asks nobody.
    Result<OpenStore> open_store_with_token(const BusyGuard& busy) const;

    /// Shows the keyring's dialog if that use needs it, but never two at once. It comes before the
    /// busy flag is taken, so that the user can go on reviewing while the dialog waits.
    Result<void> unlock_keyring(KeyringUse use);

    /// Whether a dialog is open, or the user has cancelled one or left it unanswered. Only the user's own actions
    /// may ask then.
    bool has_asked_in_vain() const { return asking_ || asked_in_vain_; }

    /// Whether there is a token to read, and the keyring has to be unlocked for it.
    Result<bool> is_token_locked() const;

    /// How the user's own scans, uploads and checks begin: the dialog if it is needed, then the busy flag.
    Result<BusyGuard> unlock_and_begin_busy();

    /// The only exclusion between operations that write. It is tried and never waited for.
    Result<BusyGuard> try_begin_busy();
    bool busy() const { return busy_; }

    /// The last word of a background or tray operation, which the page polls.
    void set_status_message(std::string message);
    std::string read_status_message() const;

    /// The text of a `CachedPolicy`, ahead of the stored one.
    void set_cached_policy(std::string text);
    std::optional<std::string> cached_policy() const;

    /// Makes the next schedule pass sync without waiting for its time. So does starting the program.
    void request_sync() { sync_request_ = SyncRequest::requested; }
    bool sync_requested() const { return sync_request_ == SyncRequest::requested; }

    /// For a sync that can't run until the keyring has the token again: the first pass that can runs it,
    /// and meanwhile nothing waits for it.
    void defer_sync() { sync_request_ = SyncRequest::deferred; }

    /// Whether a sync was requested or deferred.
    bool take_sync_request() { return sync_request_.exchange(SyncRequest::none) != SyncRequest::none; }

private:
    fs::path db_path_;
    CredentialStore& credentials_;
    Clock clock_;

    std::atomic<bool> busy_ = false;
    enum class SyncRequest { none, requested, deferred };
    std::atomic<SyncRequest> sync_request_ = SyncRequest::requested;
    std::atomic<bool> asking_ = false;
    std::atomic<bool> asked_in_vain_ = false;

    mutable std::mutex mutex_;  // held only to copy or replace one of the two texts below
    std::string status_message_;
    std::optional<std::string> cached_policy_;
};

}  // namespace copperleaf
