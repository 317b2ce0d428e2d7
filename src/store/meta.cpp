/*
 * Reads and upserts single entries of the table `meta`, and builds on them a way to run a
 * conversion once, with a stored entry as the proof that it ran.
 */
#include "store/meta.hpp"

namespace copperleaf {

Result<std::optional<std::string>> meta_get(Connection& db, std::string_view key) {
    return db.query("SELECT value FROM meta WHERE key=?1", key).first<std::string>();
}

Result<void> meta_set(Connection& db, std::string_view key, std::string_view value) {
    return db.execute("INSERT INTO meta VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value", key, value);
}

Result<void> migrate_once(Connection& db, std::string_view mark,
                          const std::function<Result<void>(Connection&)>& convert) {
    TRY_ASSIGN(const auto done, meta_get(db, mark));
    // Only the presence of the entry counts, not its value.
    if (done) {
        return {};
    }
    TRY_ASSIGN(auto transaction, db.begin());
    TRY(convert(db));
    TRY(meta_set(db, mark, "1"));
    return transaction.commit();
}

}  // namespace copperleaf
