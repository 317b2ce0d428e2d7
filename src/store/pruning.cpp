#include "store/pruning.hpp"

#include "store/meta.hpp"
#include "store/status_view.hpp"
#include "store/targets.hpp"

namespace copperleaf {
namespace {

constexpr auto grace_period = absl::Hours(7 * 24);

constexpr auto delete_untracked_prompts = R"(
    DELETE FROM prompts WHERE +ts_ms<?1
        AND NOT EXISTS(SELECT 1 FROM allowed_projects a WHERE a.path=prompts.project AND ts_ms>=a.cutoff_ms)
        AND NOT EXISTS(SELECT 1 FROM allowed_conversations a
                       WHERE a.session_id=prompts.session_id AND ts_ms>=a.cutoff_ms))";

// The orphans are found by walking three indexes side by side, which reads no page twice.
constexpr auto delete_leftovers = R"(
    DELETE FROM fingerprints WHERE excluded=0 AND decision='' AND upload_state='pending' AND fingerprint IN (
        SELECT fingerprint FROM fingerprints EXCEPT SELECT fingerprint FROM prompts
        EXCEPT SELECT fingerprint FROM server_receipts ORDER BY fingerprint);
    DELETE FROM runs WHERE id NOT IN (SELECT id FROM runs ORDER BY started_at DESC LIMIT 100);
    PRAGMA wal_checkpoint(PASSIVE);)";

}  // namespace

Result<void> prune_store(Connection& db, const AppConfig& config, Time now) {
    TRY(prepare_scope_tables(db, config, now));
    TRY_ASSIGN(const auto binding, binding_key(config));
    TRY_ASSIGN(const auto confirmed_binding, meta_get(db, meta_key::server_binding));

    // Under a token that is new or lost, the windows may seem younger than the account's are.
    if (!is_token_lost(config) && (confirmed_binding ? *confirmed_binding == binding : !has_token(config))) {
        TRY(db.execute(delete_untracked_prompts, datetime_to_epoch_ms(now - grace_period)));
    }
    return db.execute_batch(delete_leftovers);
}

}  // namespace copperleaf
