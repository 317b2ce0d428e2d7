/*
 * Scans the local Codex data and, when the opened configuration holds a token, follows with a
 * round of synchronisation against the server. A failing local scan ends the operation with its
 * error, while a failing synchronisation only adds a warning to the summary that is returned. Both
 * entry points work under the busy flag, which the caller passes in or `scan_exclusive` takes.
 */
#include "service/scan.hpp"

#include "scanner/scanner.hpp"
#include "server/source_types.hpp"
#include "server/withdrawals.hpp"
#include "store/status_view.hpp"
#include "store/targets.hpp"
#include "store/windows.hpp"

namespace copperleaf {
namespace {

constexpr auto withdrawals_warning = "撤回状态尚未同步：";
constexpr auto source_types_warning = "已收录记录的来源类型尚未同步：";

void add_to(ScanSummary& total, const ScanSummary& more) {
    total.files += more.files;
    total.added += more.added;
    total.sanitized += more.sanitized;
    total.skipped += more.skipped;
    total.warnings.insert(total.warnings.end(), more.warnings.begin(), more.warnings.end());
}

/// An account that was used before may bring older windows with it, and those need another scan.
Result<void> bind_and_rescan(const Service& service, OpenStore& store, std::string_view identity,
                             ScanSummary& summary) {
    auto& [db, config] = store;
    // The cutoffs are taken on both sides of the bind, because their difference is what shows that
    // the bind changed the windows. Equal cutoffs skip the second pass.
    TRY_ASSIGN(const auto before, window_cutoffs(db, config, service.now()));
    TRY(bind_target(db, config, identity));
    TRY_ASSIGN(const auto after, window_cutoffs(db, config, service.now()));
    if (after != before) {
        TRY_ASSIGN(const auto second_pass, scan_codex(db, config, service.now()));
        // The counts of both passes are summed, so a file that each pass reports counts twice in
        // `files`.
        add_to(summary, second_pass);
    }
    return {};
}

Result<void> sync_with_server(const Service& service, OpenStore& store, ScanSummary& summary) {
    TRY_ASSIGN(auto client, collector_client(store.config));
    TRY_ASSIGN(const auto identity, fetch_catalog(client));
    TRY(bind_and_rescan(service, store, identity, summary));

    TRY_ASSIGN(const auto withdrawals, sync_withdrawals(store.db, client, identity));
    if (withdrawals == WithdrawalSync::not_supported) {
        summary.warnings.push_back(withdrawals_warning + std::string("服务端暂不支持撤回同步，已继续本机采集"));
    }
    // The outcome is held in a variable instead of going through TRY, so that trouble here gets
    // its own warning prefix and the function still succeeds. Source types are synced only once
    // the scope tables are prepared.
    const auto reported = prepare_scope_tables(store.db, store.config, service.now()).and_then([&] {
        return sync_source_types(store.db, client, identity);
    });
    if (!reported) {
        summary.warnings.push_back(source_types_warning + reported.error().message);
    }
    return {};
}

std::string summary_text(const ScanSummary& summary) {
    const auto tail = summary.warnings.empty() ? "" : fmt::format("；{} 条提示需查看", summary.warnings.size());
    return fmt::format("扫描完成，新增 {} 条，净化 {} 条{}", summary.added, summary.sanitized, tail);
}

}  // namespace

Result<ScanSummary> scan_and_sync(Service& service, const BusyGuard& busy) {
    TRY_ASSIGN(auto store, service.open_store_with_token(busy));
    TRY_ASSIGN(auto summary, scan_codex(store.db, store.config, service.now()));
    if (!store.config.collector_token.empty()) {
        // The first error inside skips the remaining steps, but warnings already pushed to
        // `summary` stay.
        if (const auto synced = sync_with_server(service, store, summary); !synced) {
            summary.warnings.push_back(withdrawals_warning + synced.error().message);
        }
    }
    service.set_status_message(summary_text(summary));
    return summary;
}

Result<ScanSummary> scan_exclusive(Service& service) {
    TRY_ASSIGN(const auto busy, service.unlock_and_begin_busy());
    return scan_and_sync(service, busy);
}

}  // namespace copperleaf
