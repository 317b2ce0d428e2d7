#include "server/source_types.hpp"

namespace copperleaf {
namespace {

constexpr std::size_t batch_size = 200;

// Finding what is unreported takes a pass over all origins. It is made once, into a table on disk,
// rather than once per batch, and in the order of the fingerprints, which all the indexes named share.
constexpr auto reset_backlog = R"(
    CREATE TEMP TABLE IF NOT EXISTS unreported(remote_id TEXT, remote_fingerprint TEXT, tracking_kind TEXT);
    DELETE FROM unreported;)";

constexpr auto fill_backlog = R"(
    WITH held AS (
        SELECT o.fingerprint, o.remote_id, o.remote_fingerprint,
               (SELECT CASE WHEN project IN (SELECT path FROM allowed_projects) THEN 'project'
                            WHEN session_id IN (SELECT session_id FROM allowed_conversations) THEN 'conversation' END
                FROM prompts INDEXED BY prompts_status WHERE fingerprint=o.fingerprint
                ORDER BY ts_ms,id LIMIT 1) AS tracking_kind
        FROM server_origins o INDEXED BY origins_fingerprint WHERE o.identity=?1)
    INSERT INTO unreported
    SELECT DISTINCT remote_id, remote_fingerprint, tracking_kind FROM held h
    WHERE NOT EXISTS(SELECT 1 FROM server_metadata_receipts m INDEXED BY metadata_receipts_fingerprint
                     WHERE (m.identity, m.remote_id, m.remote_fingerprint, m.tracking_kind)
                         = (?1, h.remote_id, h.remote_fingerprint, h.tracking_kind))
      AND tracking_kind IS NOT NULL
      AND EXISTS(SELECT 1 FROM server_receipts r WHERE r.identity=?1 AND r.fingerprint=h.fingerprint)
      AND NOT EXISTS(SELECT 1 FROM server_withdrawals w WHERE w.identity=?1 AND w.id=h.remote_id)
      AND NOT EXISTS(SELECT 1 FROM server_withdrawals w INDEXED BY withdrawals_owner_fingerprint
                     WHERE w.identity=?1 AND w.fingerprint IN (h.fingerprint, h.remote_fingerprint))
    ORDER BY remote_id)";

constexpr auto select_batch =
    "SELECT remote_id,remote_fingerprint,tracking_kind FROM unreported WHERE rowid>?1 ORDER BY rowid LIMIT ?2";

constexpr auto upsert_receipt = R"(
    INSERT INTO server_metadata_receipts VALUES(?1,?2,?3,?4)
    ON CONFLICT(identity,remote_id,remote_fingerprint) DO UPDATE SET tracking_kind=excluded.tracking_kind)";

Result<MetadataItem> read_metadata_row(const Row& row) {
    MetadataItem item;
    TRY(row.read(item.id, item.fingerprint, item.tracking_kind));
    return item;
}

Result<void> record_batch(Connection& db, std::string_view identity, std::span<const MetadataItem> batch) {
    TRY_ASSIGN(auto transaction, db.begin());
    for (const auto& item : batch) {
        TRY(db.execute(upsert_receipt, identity, item.id, item.fingerprint, item.tracking_kind));
    }
    return transaction.commit();
}

}  // namespace

Result<void> sync_source_types(Connection& db, CollectorClient& client, std::string_view identity) {
    TRY(db.execute_batch(reset_backlog));
    TRY(db.execute(fill_backlog, identity));
    for (std::size_t reported = 0;; reported += batch_size) {
        TRY_ASSIGN(const auto batch, db.query(select_batch, reported, batch_size).all(read_metadata_row));
        if (batch.empty()) {
            return {};
        }
        TRY(post_metadata(client, batch));
        TRY(record_batch(db, identity, batch));
    }
}

}  // namespace copperleaf
