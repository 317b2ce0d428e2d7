/*
 * Uploads pending prompts one request at a time, oldest first, and records the outcome as a run.
 * Each upload begins with a scan and sync, then passes the version, configuration and account
 * checks before any prompt is selected. The loop uses the prompt just handled as its cursor and
 * stores each receipt before it looks for the next one. A failed request ends the loop but still
 * yields a finished run, whereas a local error is returned to the caller.
 */
#include "service/upload.hpp"

#include <limits>

#include "base/uuid.hpp"
#include "config/normalize.hpp"
#include "config/validation.hpp"
#include "scanner/keywords.hpp"
#include "scanner/moved_projects.hpp"
#include "server/client_policy.hpp"
#include "service/account.hpp"
#include "service/scan.hpp"
#include "service/titles.hpp"
#include "store/database.hpp"
#include "store/status_view.hpp"

namespace copperleaf {
namespace {

/// The policy in memory is the newer one; the stored one is read only when that doesn't apply.
Result<void> check_upload_version(const Service& service, const AppConfig& config) {
    TRY_ASSIGN(const auto server, normalize_server_url(config.server_url));
    auto policy = cached_policy_for(service.cached_policy(), server);
    if (!policy) {
        TRY_ASSIGN(const auto stored, read_cached_policy_text(service.db_path()));
        policy = cached_policy_for(stored, server);
    }
    // Without a policy for this server in either place, the upload goes on.
    if (policy && !policy->accepts(running_version())) {
        TRY_ASSIGN(const auto minimum, parse_server_version(policy->minimum_version));
        return fail("服务端要求 v{} 或以上，请先更新软件再上传；本机扫描和预览仍可使用", minimum.text());
    }
    return {};
}

struct PendingPrompt {
    UploadItem item;
    // The lowest value, together with an empty id, makes a default `PendingPrompt` the cursor that
    // starts from the beginning.
    std::int64_t ts_ms = std::numeric_limits<std::int64_t>::min();
};

Result<PendingPrompt> read_pending_row(const Row& row) {
    PendingPrompt prompt;
    auto& item = prompt.item;
    // The order must match the column list in `next_pending_prompt`. Content and source aren't
    // among the columns and are filled in there afterwards.
    TRY(row.read(item.id, item.fingerprint, item.project, item.session_id, item.session_title, item.timestamp,
                 item.tracking_kind, prompt.ts_ms));
    return prompt;
}

Result<std::string> read_prompt_source(Connection& db, std::string_view id) {
    return db.query("SELECT source FROM prompts WHERE id=?1", id).one<std::string>();
}

/// The oldest pending prompt after `previous`. Starting from the first each time would walk past
/// everything that has been sent.
Result<std::optional<PendingPrompt>> next_pending_prompt(Connection& db, const PendingPrompt& previous, Time now) {
    // Rows are ordered by time and then id, so prompts that share a millisecond are neither
    // skipped nor repeated. After a prompt at 500 with id "b", the rows (500, "c") and (501, "a")
    // qualify, but (500, "a") doesn't. ?1 is the current time, for the status view.
    static const auto select = with_status_view(R"(
        SELECT id,fingerprint,project,session_id,session_title,timestamp,tracking_kind,ts_ms FROM visible
        WHERE ts_ms>=?2 AND (ts_ms>?2 OR id>?3) AND status='pending' ORDER BY ts_ms,id LIMIT 1)");
    TRY_ASSIGN(auto prompt,
               db.query(select, datetime_to_epoch_ms(now), previous.ts_ms, previous.item.id).first(read_pending_row));
    if (prompt) {
        auto& item = prompt->item;
        TRY_ASSIGN(item.content, read_prompt_content(db, item.id));
        TRY_ASSIGN(item.source, read_prompt_source(db, item.id));
    }
    return prompt;
}

/// The scope tables were filled before the run, and the rest of it goes by them.
Result<void> record_withdrawn(Connection& db, std::string_view identity, const UploadItem& item) {
    // Both inserts ignore a row that exists, so recording the same withdrawal again changes
    // nothing.
    TRY(db.execute("INSERT OR IGNORE INTO withdrawn_fingerprints VALUES(?1)", item.fingerprint));
    return db.execute("INSERT OR IGNORE INTO server_withdrawals VALUES(?1,?2,?3,0)", identity, item.id,
                      item.fingerprint);
}

Result<void> record_accepted(Connection& db, std::string_view identity, const UploadItem& item, Time now) {
    // One transaction, so that the origin and the receipt are stored together or not at all.
    TRY_ASSIGN(auto transaction, db.begin());
    TRY(db.execute("INSERT OR IGNORE INTO server_origins VALUES(?1,?2,?3,?2)", identity, item.fingerprint, item.id));
    TRY(db.execute("INSERT OR IGNORE INTO server_receipts VALUES(?1,?2,?3,?4)", identity, item.fingerprint, item.id,
                   now_rfc3339(now)));
    return transaction.commit();
}

// What one run achieved. A request that failed is kept here as a value, apart from local errors,
// so that the counts reached before it aren't lost.
struct Tally {
    std::uint64_t accepted = 0;
    std::uint64_t withdrawn = 0;
    std::optional<Error> failed_request;
};

/// Sends `prompt` and every pending prompt after it, or up to the first request that fails.
Result<Tally> send_from(std::optional<PendingPrompt> prompt, const Service& service, OpenStore& store,
                        Account& account) {
    // Needs the scope tables, which `send_pending` fills first. One guard serves the whole loop,
    // since it remembers its judgements and the texts withdrawn along the way.
    TRY_ASSIGN(auto titles, TitleGuard::create(store.db, store.config));
    Tally tally;
    while (prompt) {
        // Must come before the request, as it replaces the title in the item that is about to be
        // sent.
        TRY(titles.hide_private_title(prompt->item));
        const auto receipt = post_prompts(account.client, prompt->item);
        if (!receipt) {
            tally.failed_request = receipt.error();
            break;
        }
        if (*receipt == UploadReceipt::withdrawn) {
            TRY(record_withdrawn(store.db, account.identity, prompt->item));
            // From here on, titles of later prompts are also judged against this text, which the
            // server has just reported as withdrawn.
            TRY(titles.keep_back(prompt->item.project, prompt->item.content));
            ++tally.withdrawn;
        } else {
            TRY(record_accepted(store.db, account.identity, prompt->item, service.now()));
            ++tally.accepted;
        }
        // The old prompt is the cursor for its successor. An empty result ends the loop.
        TRY_ASSIGN(prompt, next_pending_prompt(store.db, *prompt, service.now()));
    }
    return tally;
}

// A failed request outranks the counts, even if some prompts were accepted. Otherwise one accepted
// prompt is enough for `uploaded`: 3 accepted and 2 withdrawn report 3, while 0 and 2 give
// `withdrawn`. Both counts can't be zero without a failure, because a run starts only with a first
// prompt.
std::pair<RunStatus, std::string> conclude(const Tally& tally) {
    if (tally.failed_request) {
        return {RunStatus::failed, fmt::format("本次确认 {} 条；{}", tally.accepted, tally.failed_request->message)};
    }
    if (tally.accepted == 0) {
        return {RunStatus::withdrawn, fmt::format("{} 条已在网站撤回，已保留本机记录且不再上传", tally.withdrawn)};
    }
    return {RunStatus::uploaded, fmt::format("已同步 {} 条提示词到服务端", tally.accepted)};
}

Result<std::vector<UploadRun>> send_pending(Service& service, OpenStore& store, Account& account) {
    // Comes before the first selection, which goes by these tables, as do the later ones in the
    // loop.
    TRY(prepare_scope_tables(store.db, store.config, service.now()));
    TRY_ASSIGN(auto first, next_pending_prompt(store.db, {}, service.now()));
    if (!first) {
        service.set_status_message("所选范围内没有需要上传的提示词");
        // Returns before `start_run`, so an upload with nothing to send leaves no run in the
        // history.
        return std::vector<UploadRun>();
    }
    const auto run_id = random_uuid();
    TRY(start_run(store.db, run_id, store.config.server_url, service.now()));
    TRY_ASSIGN(const auto tally, send_from(std::move(first), service, store, account));

    const auto [status, message] = conclude(tally);
    service.set_status_message(message);
    TRY_ASSIGN(auto run, finish_run(store.db, run_id, tally.accepted, status, message));
    return std::vector{std::move(run)};
}

}  // namespace

Result<std::vector<UploadRun>> upload_prompts(Service& service, const BusyGuard& busy) {
    // An error of the local scan stops the upload here, but trouble with the server is only a
    // warning in the summary, which isn't used. The account is therefore connected separately
    // below.
    TRY(scan_and_sync(service, busy));
    // The scan worked on a store of its own, so the configuration is read afresh after it.
    TRY_ASSIGN(auto store, service.open_store_with_token(busy));
    TRY(check_upload_version(service, store.config));
    TRY(validate_config(store.config));
    if (!has_enabled_rule(store.config)) {
        return fail("请先选择要追踪的项目或对话");
    }
    TRY_ASSIGN(auto account, connect_account(store));
    // This and the next step come before `send_pending` selects anything, so that what they change
    // already counts for this run.
    TRY(apply_keyword_exclusions(store.db, store.config.excluded_keywords, service.now()));
    TRY(settle_pending_of_moved_projects(store.db, store.config, service.now()));
    return send_pending(service, store, account);
}

Result<std::vector<UploadRun>> upload_exclusive(Service& service) {
    TRY_ASSIGN(const auto busy, service.unlock_and_begin_busy());
    return upload_prompts(service, busy);
}

Result<std::vector<UploadRun>> upload_history(const Service& service) {
    // Takes no busy flag and reads no configuration, so the history can be shown while an upload
    // is running.
    TRY_ASSIGN(auto db, open_database(service.db_path()));
    return recent_runs(db);
}

}  // namespace copperleaf
