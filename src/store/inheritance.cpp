#include "store/inheritance.hpp"

namespace copperleaf {
namespace {

/// Gives ?1 the union of what is known of itself and of ?2. An exclusion outweighs a restoration, and
/// "uncertain" outweighs "uploaded".
constexpr auto merge_fingerprints = R"(
    INSERT INTO fingerprints(fingerprint,excluded,upload_state,updated_at,decision)
    SELECT ?1, max(excluded<>0),
           CASE WHEN max(upload_state='uncertain') THEN 'uncertain'
                WHEN max(upload_state='uploaded') THEN 'uploaded' ELSE 'pending' END,
           ?3,
           iif(max(excluded<>0), iif(max(decision='keyword'), 'keyword', 'manual_excluded'),
                                 iif(max(decision='manual_allowed'), 'manual_allowed', ''))
    FROM fingerprints WHERE fingerprint IN (?1,?2)
    ON CONFLICT(fingerprint) DO UPDATE SET
        excluded=excluded.excluded,upload_state=excluded.upload_state,updated_at=excluded.updated_at,
        decision=excluded.decision)";

constexpr auto copy_receipts =
    "INSERT OR IGNORE INTO server_receipts SELECT identity,?1,id,ack_at FROM server_receipts WHERE fingerprint=?2";

constexpr auto copy_origins = R"(
    INSERT OR IGNORE INTO server_origins
    SELECT identity,?1,remote_id,remote_fingerprint FROM server_origins WHERE fingerprint=?2)";

/// A prompt that was withdrawn before any upload of it was confirmed has no origin to copy.
constexpr auto link_withdrawals = R"(
    INSERT OR IGNORE INTO server_origins
    SELECT identity,?1,id,fingerprint FROM server_withdrawals WHERE fingerprint=?2 OR id=?3)";

}  // namespace

Result<void> inherit_history(Connection& db, std::string_view fingerprint, const PromptNames& former, Time now) {
    TRY(db.execute(merge_fingerprints, fingerprint, former.fingerprint, now_rfc3339(now)));
    TRY(db.execute(copy_receipts, fingerprint, former.fingerprint));
    TRY(db.execute(copy_origins, fingerprint, former.fingerprint));
    return db.execute(link_withdrawals, fingerprint, former.fingerprint, former.id);
}

}  // namespace copperleaf
