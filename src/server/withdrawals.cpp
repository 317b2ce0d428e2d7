#include "server/withdrawals.hpp"

#include "server/json_answer.hpp"

namespace copperleaf {
namespace {

constexpr std::size_t max_page_items = 200;
constexpr std::size_t max_page_bytes = 262'144;
constexpr int max_pages_per_sync = 10;
constexpr std::size_t max_id_bytes = 1024;
constexpr std::size_t max_fingerprint_bytes = 128;

constexpr CallMessages messages{
    .no_answer = "撤回状态尚未同步，请检查网络；本机采集仍可使用",
    .incomplete = "撤回状态回执不完整，未推进同步进度",
    .too_large = "撤回状态回执过大，未推进同步进度",
    .invalid = "撤回状态回执无效，未推进同步进度",
};

constexpr auto upsert_withdrawal = R"(
    INSERT INTO server_withdrawals VALUES(?1,?2,?3,?4)
    ON CONFLICT(identity,id,fingerprint) DO UPDATE SET seq=max(seq,excluded.seq))";

constexpr auto advance_cursor = R"(
    INSERT INTO server_withdrawal_cursors VALUES(?1,?2)
    ON CONFLICT(identity) DO UPDATE SET after_seq=max(after_seq,excluded.after_seq))";

Result<std::int64_t> read_cursor(Connection& db, std::string_view identity) {
    constexpr auto select = "SELECT after_seq FROM server_withdrawal_cursors WHERE identity=?1";
    TRY_ASSIGN(const auto stored, db.query(select, identity).first<std::int64_t>());
    if (stored.value_or(0) < 0) {
        return fail("撤回同步游标无效");
    }
    return stored.value_or(0);
}

/// None when the server keeps no withdrawal log.
Result<std::optional<WithdrawalPage>> fetch_page(CollectorClient& client, std::int64_t after) {
    HttpRequest request{.url = client.base.join("api/collector/withdrawals"), .max_answer_bytes = max_page_bytes};
    request.url.query = fmt::format("after={}&limit={}", after, max_page_items);
    TRY_ASSIGN(const auto answer, or_message(client.transport.send(request), messages.no_answer));
    if (answer.status == 404) {
        return std::nullopt;
    }
    TRY(check_collector_status(answer));
    TRY_ASSIGN(auto page, read_json_answer_as<WithdrawalPage>(answer, messages));
    TRY(check_withdrawal_page(page, after));
    return page;
}

Result<void> store_page(Connection& db, std::string_view identity, const WithdrawalPage& page) {
    TRY_ASSIGN(auto transaction, db.begin());
    for (const auto& item : page.items) {
        TRY(db.execute(upsert_withdrawal, identity, item.id, item.fingerprint, item.seq));
    }
    TRY(db.execute(advance_cursor, identity, page.next_after));
    return transaction.commit();
}

bool has_sound_names(const Withdrawal& item) {
    return !item.id.empty() && item.id.size() <= max_id_bytes && !item.fingerprint.empty() &&
           item.fingerprint.size() <= max_fingerprint_bytes;
}

}  // namespace

Result<void> from_json(const json::value& value, Withdrawal& withdrawal) {
    return read_members(value, {
                                   required_member("id", withdrawal.id),
                                   required_member("fingerprint", withdrawal.fingerprint),
                                   required_member("seq", withdrawal.seq),
                               });
}

Result<void> from_json(const json::value& value, WithdrawalPage& page) {
    return read_members(value, {
                                   required_member("items", page.items),
                                   required_member("next_after", page.next_after),
                                   required_member("has_more", page.has_more),
                               });
}

Result<void> check_withdrawal_page(const WithdrawalPage& page, std::int64_t after) {
    if (page.items.size() > max_page_items || page.next_after < after) {
        return fail("撤回同步回执超出范围");
    }
    auto last_seq = after;
    for (const auto& item : page.items) {
        if (item.seq <= last_seq || item.seq > page.next_after || !has_sound_names(item)) {
            return fail("撤回同步记录无效，未推进同步进度");
        }
        last_seq = item.seq;
    }
    if (page.next_after != last_seq) {
        return fail("撤回同步游标跳过了记录，未推进同步进度");
    }
    if (page.has_more && page.items.empty()) {
        return fail("撤回同步进度未前进");
    }
    return {};
}

Result<WithdrawalSync> sync_withdrawals(Connection& db, CollectorClient& client, std::string_view identity) {
    for (int pages = 0; pages < max_pages_per_sync; ++pages) {
        TRY_ASSIGN(const auto after, read_cursor(db, identity));
        TRY_ASSIGN(const auto page, fetch_page(client, after));
        if (!page) {
            return WithdrawalSync::not_supported;
        }
        TRY(store_page(db, identity, *page));
        if (!page->has_more) {
            return WithdrawalSync::synced;
        }
    }
    return fail("撤回状态仍在分批同步，请再次扫描后重试上传；本机采集已保留");
}

}  // namespace copperleaf
