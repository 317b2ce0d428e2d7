#pragma once

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "base/thread_pool.hpp"
#include "base/url.hpp"
#include "service/service.hpp"

namespace copperleaf {

/// On which day, by the user's calendar, each server was last asked for updates. Any thread may call anything.
class CheckDays {
public:
    CheckDays(const Service& service, ThreadPool& pool) : service_(service), pool_(pool) {}

    /// Never waits for another writer, such as a scan. The mark then counts from memory and is stored on the
    /// pool; if that fails too, the cost is one more check after a restart.
    Result<void> mark_update_day(const Url& server);

    Result<bool> was_checked_today(const Url& server) const;

private:
    using Mark = std::pair<std::string, std::string>;  ///< a meta entry's key and value

    Mark todays_mark(const Url& server) const;

    const Service& service_;
    ThreadPool& pool_;

    mutable std::mutex mutex_;
    std::set<Mark> deferred_;
};

}  // namespace copperleaf
