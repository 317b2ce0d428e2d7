#include "server/source_types.hpp"

namespace copperleaf {
namespace {

constexpr std::size_t batch_size = 200;

// Finding what is unreported takes a pass over all origins. It is made once, into a table on disk,
// rather than once per batch.
constexpr auto reset_backlog = R"(
    CREATE TEMP TABLE IF NOT EXISTS unreported(remote_id TEXT, remote_fingerprint TEXT, tracking_kind TEXT NOT NULL);
    DELETE FROM unreported;)";

// Origins are walked in the order of the fingerprints, which the indexes of prompts and receipts share.
// Reports are keyed by id, so the two sets are sorted and compared side by side: no look-up jumps about
// the file. A prompt that no rule tracks has no kind, and is ignored.
constexpr auto fill_backlog = R"(
    WITH withdrawals AS (SELECT id,fingerprint FROM server_withdrawals WHERE identity=?1)
    INSERT OR IGNORE INTO unreported
    SELECT remote_id, remote_fingerprint,
           (SELECT CASE WHEN project IN (SELECT path FROM allowed_projects) THEN 'project'
                        WHEN session_id IN (SELECT session_id FROM allowed_conversations) THEN 'conversation' END
            FROM prompts INDEXED BY prompts_status WHERE fingerprint=o.fingerprint ORDER BY ts_ms,id LIMIT 1)
    FROM server_origins o INDEXED BY origins_fingerprint CROSS JOIN server_receipts USING(identity, fingerprint)
    WHERE identity=?1 AND remote_id NOT IN (SELECT id FROM withdrawals)
      AND fingerprint NOT IN (SELECT fingerprint FROM withdrawals)
      AND remote_fingerprint NOT IN (SELECT fingerprint FROM withdrawals)
    EXCEPT SELECT remote_id, remote_fingerprint, tracking_kind FROM server_metadata_receipts WHERE +identity=?1
    ORDER BY 1,2,3)";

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
