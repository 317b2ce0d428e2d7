#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "service/service.hpp"
#include "updates/installed_release.hpp"
#include "updates/package.hpp"
#include "updates/status.hpp"

namespace copperleaf {

/// Who wants an update to go ahead. What the user asks for is installed even when automatic
/// installation is off, and a check that the user asks for passes over no release.
enum class UpdateTrigger { automatic, user };

/// Every change of the update status, each one step under one lock. Any thread may call anything.
class UpdateStateMachine {
public:
    /// A job's claim on the status. A new check or a change of server makes it stale, and whatever a
    /// stale job records is dropped.
    struct Job {
        Url server;
        std::uint64_t generation = 0;
    };

    explicit UpdateStateMachine(Service& service) : service_(service) {}

    /// Starts afresh if the configured server has changed, and returns the view.
    UpdateStatus refresh();

    /// None while another job is under way for this server.
    std::optional<Job> begin_check(const Url& server);

    /// The user's check looks at every release again, also when it joins a check that is under way. False
    /// while an installation is under way, whose release is to be remembered through its restart.
    bool look_again(const Url& server);

    void record_policy(const Job& job, const CachedPolicy& cached);
    void record_no_release(const Job& job);
    void record_found_update(const Job& job, Release release);

    /// Whether a check is to pass over this release: one like it was installed here already, and didn't take.
    bool holds_back(const Version& version) const;

    /// Hands the held update over to the download, which returns it staged.
    Result<std::pair<Job, HeldUpdate>> begin_download(const Url& server, UpdateTrigger trigger);
    void record_progress(const Job& job, std::size_t piece, std::optional<std::uint64_t> total);
    void record_download(const Job& job, HeldUpdate update);

    /// Who asked for the last download.
    UpdateTrigger download_trigger() const;

    /// An update that is still held, and good enough for the server, stays on offer.
    void record_update_failure(const Job& job, UpdateFailure failure);

    /// Hands the staged update over for good. An installation is never stale.
    Result<HeldUpdate> begin_install(const Url& server);
    void set_update_ready();
    void set_install_failed();

    void discard_held_update();

    // These two change nothing unless the state is `idle`.
    void set_checked_today();
    void set_startup_check_failed();

private:
    void while_current(const Job& job, const std::function<void()>& change);

    // The lock must be held for these.
    bool note_update_server(const Url& server);
    void note_installed_release(const std::optional<InstalledRelease>& installed);
    Result<HeldUpdate> take_held_update(const Url& server);
    void apply_client_policy(const ClientPolicy& policy);
    void enter(UpdateState state, std::string_view message);
    void begin_transfer(UpdateState state, std::string_view message);
    void set_update_failed(UpdateFailure failure);

    Service& service_;

    mutable std::mutex mutex_;  // taken before the service's own, and never held across a request
    UpdateStatus status_;
    std::optional<HeldUpdate> held_;
    std::optional<Url> server_;  ///< the one that `status_` and `held_` belong to
    std::uint64_t generation_ = 0;
    bool install_after_download_ = false;
    std::optional<Version> not_taken_;  ///< installed from `server_`, and newer than the program that runs
};

}  // namespace copperleaf
