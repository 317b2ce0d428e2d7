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

/// Of two decisions of one moment, the exclusion counts as the later.
constexpr auto adopt_decision = R"(
    UPDATE fingerprints AS own SET excluded=other.excluded, decision=other.decision, updated_at=other.updated_at
    FROM fingerprints other
    WHERE own.fingerprint=?1 AND other.fingerprint=?2 AND other.decision<>''
      AND (own.decision='' OR (other.updated_at, other.excluded)>(own.updated_at, own.excluded))
      AND NOT (own.excluded AND EXISTS(SELECT 1 FROM prompts WHERE fingerprint=?1)))";

}  // namespace

Result<PromptNames> read_names_row(const Row& row) {
    PromptNames names;
    TRY(row.read(names.id, names.fingerprint));
    return names;
}

Result<void> inherit_history(Connection& db, std::string_view fingerprint, const PromptNames& former, Time now) {
    TRY(db.execute(merge_fingerprints, fingerprint, former.fingerprint, now_rfc3339(now)));
    return inherit_server_records(db, fingerprint, former);
}

Result<void> inherit_server_records(Connection& db, std::string_view fingerprint, const PromptNames& former) {
    TRY(db.execute(copy_receipts, fingerprint, former.fingerprint));
    TRY(db.execute(copy_origins, fingerprint, former.fingerprint));
    return db.execute(link_withdrawals, fingerprint, former.fingerprint, former.id);
}

Result<void> adopt_later_decision(Connection& db, std::string_view fingerprint, std::string_view other) {
    return db.execute(adopt_decision, fingerprint, other);
}

}  // namespace copperleaf
