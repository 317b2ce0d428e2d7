#include "store/inheritance.hpp"

#include <set>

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

/// Whether a prompt has the id, and which id replaced it, if any.
struct IdState {
    bool stored = false;
    std::optional<std::string> replacement;
};

Result<IdState> read_id_state(const Row& row) {
    IdState state;
    TRY(row.read(state.stored, state.replacement));
    return state;
}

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

Result<void> note_replaced_id(Connection& db, std::string_view former, std::string_view id) {
    if (former == id) {
        return {};
    }
    return db.execute("INSERT OR REPLACE INTO replaced_ids VALUES(?1,?2)", former, id);
}

Result<std::string> current_id(Connection& db, std::string_view id) {
    constexpr auto select = R"(
        SELECT EXISTS(SELECT 1 FROM prompts WHERE id=?1), (SELECT by FROM replaced_ids WHERE id=?1))";
    std::string current(id);
    std::set<std::string> passed;  // a prompt that moved there and back replaced its own id
    while (true) {
        TRY_ASSIGN(auto state, db.query(select, current).one(read_id_state));
        if (state.stored || (!state.replacement && passed.empty())) {
            return current;
        }
        if (!state.replacement || !passed.insert(current).second) {
            return fail("记录超出当前追踪范围或时间窗口");
        }
        current = *std::move(state.replacement);
    }
}

}  // namespace copperleaf
