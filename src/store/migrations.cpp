/*
 * Converts stored data at startup in a fixed order, and stops at the first step that fails. Marks
 * in `meta` keep the one-time steps from running again, while the messages of uncertain runs and
 * the configuration are rewritten at every start. The upload switch is reset before the
 * configuration is loaded, so the later steps work with the reset value.
 */
#include "store/migrations.hpp"

#include "store/config_storage.hpp"
#include "store/exclusions.hpp"
#include "store/meta.hpp"
#include "store/targets.hpp"
#include "store/windows.hpp"

namespace copperleaf {
namespace {

/// Versions that uploaded to a document had their own meaning for `auto_upload`.
Result<void> reset_server_switch(Connection& db) {
    constexpr auto mark = "desktop_server_v1";
    TRY_ASSIGN(const auto done, meta_get(db, mark));
    if (done) {
        return {};
    }
    TRY_ASSIGN(auto config, load_config_without_token(db));
    config.auto_upload = false;
    TRY(write_config_keeping_token(db, config));
    // Written last: a start that fails before this resets the switch again, with the same result.
    return meta_set(db, mark, "1");
}

// Needs no mark, as a repeat writes the same text. A run with a NULL `document_url` gets the
// second message.
Result<void> explain_unconfirmed_runs(Connection& db) {
    return db.execute(R"(
        UPDATE runs SET message=iif(document_url LIKE '%/docx/%' OR document_url LIKE '%/wiki/%',
            '旧版目标的上传结果未核实；历史状态已保留，新版本不会继续写入旧目标。',
            '上次同步未收到完整回执；本机记录仍保留，服务端按相同记录 ID 查重。')
        WHERE status='uncertain')");
}

Result<std::optional<std::int64_t>> earliest_pending_ms(Connection& db, const RuleKey& rule, std::string_view identity,
                                                        Time now) {
    constexpr auto select = R"(
        SELECT min(p.ts_ms) FROM prompts p JOIN fingerprints f USING(fingerprint)
        WHERE f.excluded=0 AND p.ts_ms<=?4 AND iif(?1='project', p.project, p.session_id)=?2
          AND NOT EXISTS(SELECT 1 FROM server_receipts r WHERE r.identity=?3 AND r.fingerprint=p.fingerprint)
          AND NOT EXISTS(SELECT 1 FROM server_withdrawals w
                         WHERE w.identity=?3 AND (w.id=p.id OR w.fingerprint=p.fingerprint)))";
    // `min` over no rows still gives one row, holding NULL, so nothing pending comes back as an
    // empty optional.
    return db.query(select, to_string(rule.kind), rule.key, identity, datetime_to_epoch_ms(now))
        .one<std::optional<std::int64_t>>();
}

Result<void> widen_windows(Connection& db, const AppConfig& config, std::string_view identity, Time now) {
    // A cutoff only moves back: 5000 with a prompt at 3000 becomes 3000, with one at 8000 it
    // stays. No row is created, so the windows must be saved first.
    constexpr auto widen =
        "UPDATE collection_windows SET cutoff_ms=min(cutoff_ms,?4) WHERE target=?1 AND kind=?2 AND rule_key=?3";
    TRY_ASSIGN(const auto target, collection_target(db, config));
    for (const auto& [rule, lookback] : collection_rules(config)) {
        TRY_ASSIGN(const auto earliest, earliest_pending_ms(db, rule, identity, now));
        if (earliest) {
            TRY(db.execute(widen, target, to_string(rule.kind), rule.key, *earliest));
        }
    }
    return {};
}

/// Prompts that were waiting for upload when fixed windows arrived must fall inside those windows.
Result<void> migrate_collection_windows(Connection& db, const AppConfig& config, Time now) {
    constexpr auto mark = "collection_windows_v1";
    TRY_ASSIGN(const auto done, meta_get(db, mark));
    if (done) {
        return {};
    }
    TRY_ASSIGN(const auto binding, binding_key(config));
    TRY_ASSIGN(const auto identity, confirmed_identity(db, config));
    if (!has_token(config) || !identity) {
        // Marked here too, so a server confirmed later doesn't set off this step.
        return meta_set(db, mark, "1");
    }
    TRY(db.execute("INSERT OR IGNORE INTO collection_targets VALUES(?1,?2)", binding, *identity));
    TRY(save_collection_windows(db, config, now));
    // The mark is still absent here, so the widening runs and is committed with it.
    return migrate_once(db, mark, [&](Connection& /*db*/) { return widen_windows(db, config, *identity, now); });
}

}  // namespace

Result<void> run_startup_migrations(Connection& db, Time now) {
    TRY(migrate_once(db, "desktop_private_titles_v1", mark_private_sessions));
    TRY(reset_server_switch(db));
    TRY(explain_unconfirmed_runs(db));

    TRY_ASSIGN(auto config, load_config_without_token(db));
    TRY(migrate_collection_windows(db, config, now));
    // Comes after the windows, which are thus migrated by the switches as loaded.
    align_sync_switches(config);
    return write_config_keeping_token(db, config);
}

}  // namespace copperleaf
