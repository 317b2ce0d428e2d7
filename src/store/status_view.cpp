#include "store/status_view.hpp"

#include "store/targets.hpp"
#include "store/windows.hpp"

namespace copperleaf {
namespace {

// No step is materialised and none looks at more than one prompt, so that SQLite can answer for a
// page or one id from an index. Every look-up is in a small index or in one that is ordered by
// fingerprint, so a pass in that order reads no page twice, however large the archive. The tests keep a
// plainer form, which ranks with a window function, to check this one against.
constexpr std::string_view status_view = R"(
    WITH tracked AS NOT MATERIALIZED (
        SELECT p.rowid AS row_id, p.id, p.fingerprint, p.project, p.session_id, p.session_title, p.timestamp, p.ts_ms,
               p.preview, p.chars,
               iif(p.ts_ms>=ap.cutoff_ms, 'project', 'conversation') AS tracking_kind,
               coalesce(ap.name, nullif(ac.title,''), nullif(p.project,''), '单独对话') AS project_name
        FROM prompts p
        LEFT JOIN allowed_projects ap ON ap.path=p.project
        LEFT JOIN allowed_conversations ac ON ac.session_id=p.session_id
        WHERE +p.ts_ms<=?1 AND (p.ts_ms>=ap.cutoff_ms OR p.ts_ms>=ac.cutoff_ms)),
    ranked AS NOT MATERIALIZED (
        SELECT t.*,
            t.fingerprint IN withdrawn_fingerprints
                OR EXISTS(SELECT 1 FROM server_withdrawals WHERE identity=a.identity AND id=t.id) AS withdrawn,
            EXISTS(SELECT 1 FROM fingerprints INDEXED BY fingerprints_excluded
                   WHERE fingerprint=t.fingerprint AND excluded=1) AS excluded,
            iif(a.identity='', (SELECT upload_state FROM fingerprints INDEXED BY fingerprints_sent
                                WHERE fingerprint=t.fingerprint AND upload_state<>'pending'), NULL) AS own_state,
            EXISTS(SELECT 1 FROM server_receipts
                   WHERE a.identity<>'' AND identity=a.identity AND fingerprint=t.fingerprint) AS receipted,
            EXISTS(SELECT 1 FROM tracked earlier
                   WHERE earlier.fingerprint=t.fingerprint AND (earlier.ts_ms, earlier.id)<(t.ts_ms, t.id)) AS repeated
        FROM tracked t CROSS JOIN active_target a),
    visible AS NOT MATERIALIZED (
        SELECT *, CASE WHEN withdrawn THEN 'withdrawn'
                       WHEN excluded THEN 'excluded'
                       WHEN own_state='uncertain' THEN 'uncertain'
                       WHEN repeated THEN 'duplicate'
                       WHEN receipted OR own_state='uploaded' THEN 'uploaded'
                       ELSE 'pending' END AS status
        FROM ranked)
    )";

/// A withdrawal names a prompt as the server knows it, which an origin may lead to another fingerprint.
constexpr auto fill_withdrawn_fingerprints = R"(
    WITH withdrawals AS (SELECT id,fingerprint FROM server_withdrawals WHERE identity=?1)
    INSERT OR IGNORE INTO withdrawn_fingerprints
    SELECT fingerprint FROM withdrawals
    UNION ALL SELECT o.fingerprint FROM withdrawals w CROSS JOIN server_origins o INDEXED BY origins_remote_id
              WHERE o.identity=?1 AND o.remote_id=w.id
    UNION ALL SELECT o.fingerprint FROM withdrawals w CROSS JOIN server_origins o INDEXED BY origins_renamed
              WHERE o.identity=?1 AND o.remote_fingerprint=w.fingerprint AND o.remote_fingerprint<>o.fingerprint)";

constexpr auto clear_scope_tables = R"(
    DELETE FROM active_target; DELETE FROM withdrawn_fingerprints;
    DELETE FROM allowed_projects; DELETE FROM allowed_conversations;)";

Result<std::string> active_identity(Connection& db, const AppConfig& config) {
    if (!has_token(config)) {
        return "";
    }
    TRY_ASSIGN(const auto identity, confirmed_identity(db, config));
    TRY_ASSIGN(const auto binding, binding_key(config));
    return identity.value_or("unverified:" + binding);
}

}  // namespace

Result<void> prepare_scope_tables(Connection& db, const AppConfig& config, Time now) {
    TRY_ASSIGN(const auto cutoffs, window_cutoffs(db, config, now));
    TRY_ASSIGN(const auto identity, active_identity(db, config));
    TRY(db.execute_batch(clear_scope_tables));
    TRY(db.execute("INSERT INTO active_target VALUES(?1)", identity));
    TRY(db.execute(fill_withdrawn_fingerprints, identity));

    for (const auto& rule : enabled_rules(config)) {
        const auto* insert = rule.id.kind == TrackingKind::project
                                 ? "REPLACE INTO allowed_projects VALUES(?1,?2,?3)"
                                 : "REPLACE INTO allowed_conversations VALUES(?1,?2,?3)";
        // Only a link that changed meanwhile could give a key without a window.
        if (const auto cutoff = cutoffs.find(rule.id); cutoff != cutoffs.end()) {
            TRY(db.execute(insert, rule.id.key, rule.name, datetime_to_epoch_ms(cutoff->second)));
        }
    }
    return {};
}

std::string with_status_view(std::string_view select) {
    return fmt::format("{}{}", status_view, select);
}

std::string select_prompt_rows(std::string_view clauses) {
    return with_status_view(fmt::format(
        "SELECT id,fingerprint,project,project_name,session_id,session_title,timestamp,preview,status,chars,"
        "tracking_kind FROM visible {}",
        clauses));
}

Result<PromptItem> read_prompt_row(const Row& row) {
    PromptItem item;
    TRY(row.read(item.id, item.fingerprint, item.project, item.project_name, item.session_id, item.session_title,
                 item.timestamp, item.preview, item.status, item.chars, item.tracking_kind));
    return item;
}

Result<std::string> read_prompt_content(Connection& db, std::string_view id) {
    return db.query("SELECT content FROM prompts WHERE id=?1", id).one<std::string>();
}

}  // namespace copperleaf
