#include "store/database.hpp"

#include "store/meta.hpp"

namespace copperleaf {
namespace {

constexpr auto settings = R"(
    PRAGMA journal_mode=WAL;
    PRAGMA foreign_keys=ON;
    PRAGMA cache_size=-4096;
    PRAGMA temp_store=FILE;
    PRAGMA wal_autocheckpoint=256;)";

constexpr auto archive_schema = R"(
    CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);

    -- What all prompts of one text in one project share. `decision` is added below.
    CREATE TABLE IF NOT EXISTS fingerprints(
        fingerprint TEXT PRIMARY KEY, excluded INTEGER NOT NULL DEFAULT 0,
        upload_state TEXT NOT NULL DEFAULT 'pending', updated_at TEXT NOT NULL);
    CREATE INDEX IF NOT EXISTS fingerprints_excluded ON fingerprints(fingerprint) WHERE excluded=1;
    CREATE INDEX IF NOT EXISTS fingerprints_sent ON fingerprints(fingerprint, upload_state) WHERE upload_state<>'pending';

    CREATE TABLE IF NOT EXISTS prompts(
        id TEXT PRIMARY KEY, fingerprint TEXT NOT NULL REFERENCES fingerprints(fingerprint),
        project TEXT NOT NULL, session_id TEXT NOT NULL, session_title TEXT NOT NULL,
        timestamp TEXT NOT NULL, ts_ms INTEGER NOT NULL,
        content TEXT NOT NULL, preview TEXT NOT NULL, chars INTEGER NOT NULL, source TEXT NOT NULL);
    CREATE INDEX IF NOT EXISTS prompts_time ON prompts(ts_ms);
    CREATE INDEX IF NOT EXISTS prompts_hash ON prompts(fingerprint, ts_ms, id);
    CREATE INDEX IF NOT EXISTS prompts_project_time ON prompts(project, ts_ms);
    CREATE INDEX IF NOT EXISTS prompts_session_time ON prompts(session_id, ts_ms);
    -- All that a status needs of a prompt, in the order of the other tables' keys.
    CREATE INDEX IF NOT EXISTS prompts_status ON prompts(fingerprint, ts_ms, id, project, session_id);
    -- The few prompts that still hold something of Codex's, found without reading every text.
    CREATE INDEX IF NOT EXISTS prompts_with_browser_context ON prompts(session_id, ts_ms)
        WHERE instr(content,'<in-app-browser-context')>0;
    CREATE INDEX IF NOT EXISTS prompts_with_pictures ON prompts(session_id, ts_ms) WHERE instr(content,'</image>')>0;

    -- How far each session file has been read. `header_offset` is added below.
    CREATE TABLE IF NOT EXISTS cursors(
        path TEXT PRIMARY KEY, offset INTEGER NOT NULL, header_hash TEXT NOT NULL,
        context TEXT NOT NULL, visited TEXT NOT NULL);

    CREATE TABLE IF NOT EXISTS runs(
        id TEXT PRIMARY KEY, started_at TEXT NOT NULL, status TEXT NOT NULL, count INTEGER NOT NULL,
        message TEXT NOT NULL, document_url TEXT NOT NULL);
    -- Only earlier versions wrote to this one.
    CREATE TABLE IF NOT EXISTS run_items(
        run_id TEXT NOT NULL REFERENCES runs(id) ON DELETE CASCADE, fingerprint TEXT NOT NULL,
        PRIMARY KEY(run_id, fingerprint));

    CREATE TABLE IF NOT EXISTS collection_targets(binding TEXT PRIMARY KEY, identity TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS collection_windows(
        target TEXT NOT NULL, kind TEXT NOT NULL, rule_key TEXT NOT NULL, hours TEXT NOT NULL,
        cutoff_ms INTEGER NOT NULL, PRIMARY KEY(target, kind, rule_key));

    -- Sessions that hold an excluded prompt, whose titles therefore stay private.
    CREATE TABLE IF NOT EXISTS keyword_sessions(session_id TEXT PRIMARY KEY);

    -- The ids that prompts had before their folder moved or their text was cleaned, which a page that was
    -- drawn earlier still shows, and the ids that replaced them.
    CREATE TABLE IF NOT EXISTS replaced_ids(id TEXT PRIMARY KEY, by TEXT NOT NULL) WITHOUT ROWID;)";

/// What is known of each server account, named by its `identity`.
constexpr auto server_schema = R"(
    CREATE TABLE IF NOT EXISTS server_receipts(
        identity TEXT NOT NULL, fingerprint TEXT NOT NULL, id TEXT NOT NULL, ack_at TEXT NOT NULL,
        PRIMARY KEY(identity, fingerprint));
    CREATE INDEX IF NOT EXISTS receipts_fingerprint ON server_receipts(fingerprint);

    -- The names that the server has for a prompt, which re-cleaning does not change.
    CREATE TABLE IF NOT EXISTS server_origins(
        identity TEXT NOT NULL, fingerprint TEXT NOT NULL, remote_id TEXT NOT NULL,
        remote_fingerprint TEXT NOT NULL, PRIMARY KEY(identity, fingerprint));
    CREATE INDEX IF NOT EXISTS origins_fingerprint ON server_origins(fingerprint, identity, remote_id, remote_fingerprint);
    CREATE INDEX IF NOT EXISTS origins_remote_id ON server_origins(remote_id);
    CREATE INDEX IF NOT EXISTS origins_renamed ON server_origins(remote_fingerprint) WHERE remote_fingerprint<>fingerprint;

    CREATE TABLE IF NOT EXISTS server_metadata_receipts(
        identity TEXT NOT NULL, remote_id TEXT NOT NULL, remote_fingerprint TEXT NOT NULL,
        tracking_kind TEXT NOT NULL, PRIMARY KEY(identity, remote_id, remote_fingerprint));

    CREATE TABLE IF NOT EXISTS server_withdrawals(
        identity TEXT NOT NULL, id TEXT NOT NULL, fingerprint TEXT NOT NULL, seq INTEGER NOT NULL DEFAULT 0,
        PRIMARY KEY(identity, id, fingerprint));
    CREATE INDEX IF NOT EXISTS withdrawals_owner_seq ON server_withdrawals(identity, seq);
    CREATE INDEX IF NOT EXISTS withdrawals_owner_fingerprint ON server_withdrawals(identity, fingerprint);
    CREATE INDEX IF NOT EXISTS withdrawals_id ON server_withdrawals(id);
    CREATE INDEX IF NOT EXISTS withdrawals_fingerprint ON server_withdrawals(fingerprint);

    CREATE TABLE IF NOT EXISTS server_withdrawal_cursors(identity TEXT PRIMARY KEY, after_seq INTEGER NOT NULL);)";

/// Private to the connection; `prepare_scope_tables` fills them.
constexpr auto scope_tables = R"(
    CREATE TEMP TABLE IF NOT EXISTS allowed_projects(
        path TEXT PRIMARY KEY, name TEXT NOT NULL, cutoff_ms INTEGER NOT NULL);
    CREATE TEMP TABLE IF NOT EXISTS allowed_conversations(
        session_id TEXT PRIMARY KEY, title TEXT NOT NULL, cutoff_ms INTEGER NOT NULL);
    CREATE TEMP TABLE IF NOT EXISTS active_target(identity TEXT NOT NULL);
    CREATE TEMP TABLE IF NOT EXISTS withdrawn_fingerprints(fingerprint TEXT PRIMARY KEY) WITHOUT ROWID;)";

/// Runs `add` once, in a transaction, where `table` has no `column` yet.
Result<void> add_column(Connection& db, std::string_view table, std::string_view column, const std::string& add) {
    constexpr auto probe = "SELECT EXISTS(SELECT 1 FROM pragma_table_info(?1) WHERE name=?2)";
    TRY_ASSIGN(const bool present, db.query(probe, table, column).one<bool>());
    if (present) {
        return {};
    }
    TRY_ASSIGN(auto transaction, db.begin());
    TRY(db.execute_batch(add));
    return transaction.commit();
}

/// Before decisions existed, only the user could exclude a prompt.
Result<void> add_decision_column(Connection& db) {
    return add_column(db, "fingerprints", "decision", R"(
        ALTER TABLE fingerprints ADD COLUMN decision TEXT NOT NULL DEFAULT '';
        UPDATE fingerprints SET decision='manual_excluded' WHERE excluded=1;)");
}

/// Before a session file's header could follow blank lines, it was always the first line.
Result<void> add_header_offset_column(Connection& db) {
    return add_column(db, "cursors", "header_offset",
                      "ALTER TABLE cursors ADD COLUMN header_offset INTEGER NOT NULL DEFAULT 0");
}

/// Older files have receipts but no origins. An id with two receipts belongs to a prompt that was
/// re-cleaned after its upload, and the server knows it by the fingerprint that no prompt has now.
Result<void> derive_origins(Connection& db) {
    return db.execute_batch(R"(
        INSERT OR IGNORE INTO server_origins SELECT identity, fingerprint, id, fingerprint FROM server_receipts;

        WITH receipts AS (
            SELECT identity, id, fingerprint,
                   NOT EXISTS(SELECT 1 FROM prompts p WHERE p.fingerprint=r.fingerprint) AS orphaned
            FROM server_receipts r),
        recleaned AS (
            SELECT identity, id, max(iif(orphaned, fingerprint, NULL)) AS uploaded_as
            FROM receipts GROUP BY identity, id HAVING count(*)=2 AND sum(orphaned)=1)
        UPDATE server_origins SET remote_fingerprint=recleaned.uploaded_as FROM recleaned
        WHERE recleaned.identity=server_origins.identity AND recleaned.id=server_origins.remote_id;)");
}

}  // namespace

Result<Connection> open_database(const fs::path& path) {
    TRY(create_folders(path.parent_path()));
    TRY_ASSIGN(auto db, or_message(Connection::open(path, Connection::Access::read_write), "无法打开本地记录数据库"));
    for (const char* batch : {settings, archive_schema, server_schema, scope_tables}) {
        TRY(db.execute_batch(batch));
    }
    TRY(add_decision_column(db));
    TRY(add_header_offset_column(db));
    TRY(migrate_once(db, "server_origins_legacy_v1", derive_origins));
    return db;
}

}  // namespace copperleaf
