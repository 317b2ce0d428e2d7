#include "updates/check_days.hpp"

#include "base/digest.hpp"
#include "store/database.hpp"
#include "store/meta.hpp"

namespace copperleaf {

Result<void> CheckDays::mark_update_day(const Url& server) {
    const auto mark = todays_mark(server);
    TRY_ASSIGN(auto db, open_database(service_.db_path()));
    TRY(db.execute_batch("PRAGMA busy_timeout=0"));
    if (auto transaction = db.begin()) {
        TRY(meta_set(db, mark.first, mark.second));
        return transaction->commit();
    }

    const std::scoped_lock lock(mutex_);
    deferred_.insert(mark);
    pool_.spawn([path = service_.db_path(), mark] {
        if (auto patient = open_database(path)) {
            ignore_failure(meta_set(*patient, mark.first, mark.second));
        }
    });
    return {};
}

Result<bool> CheckDays::was_checked_today(const Url& server) const {
    const auto mark = todays_mark(server);
    TRY_ASSIGN(auto db, open_database(service_.db_path()));
    TRY_ASSIGN(const auto day, meta_get(db, mark.first));
    const std::scoped_lock lock(mutex_);
    return day == mark.second || deferred_.contains(mark);
}

CheckDays::Mark CheckDays::todays_mark(const Url& server) const {
    return {"desktop_update_day:" + sha256_hex(server.text()), local_date(service_.now())};
}

}  // namespace copperleaf
