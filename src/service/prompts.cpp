#include "service/prompts.hpp"

#include <algorithm>
#include <map>

#include "base/text.hpp"
#include "config/normalize.hpp"
#include "config/validation.hpp"
#include "store/exclusions.hpp"

namespace copperleaf {
namespace {

constexpr std::size_t max_search_bytes = 1000;
constexpr std::uint64_t max_page = 1'000'000;
constexpr std::size_t max_ids_per_call = 200;

constexpr std::string_view list_filter = R"(
    WHERE (?2='' OR project=?2) AND (?3='' OR session_id=?3) AND (?4='' OR status=?4)
      AND (?5='' OR instr(lower(session_title),lower(?5))>0
           OR EXISTS(SELECT 1 FROM prompts body WHERE body.id=visible.id AND instr(lower(body.content),lower(?5))>0)))";

/// A connection on which the status view can be read, as of one moment.
struct Scope {
    Connection db;
    std::int64_t now_ms;
};

Result<Scope> open_scope(const Service& service) {
    TRY_ASSIGN(auto store, service.open_store());
    const auto now = service.now();
    TRY(prepare_scope_tables(store.db, store.config, now));
    return Scope{std::move(store.db), datetime_to_epoch_ms(now)};
}

/// Even nothing takes one page.
std::uint64_t page_count(std::uint64_t total, std::uint64_t page_size) {
    return std::max<std::uint64_t>((total + page_size - 1) / page_size, 1);
}

using StatusCounts = std::map<std::string, std::uint64_t>;

Result<StatusCounts> count_statuses(Scope& scope) {
    StatusCounts counts;
    TRY(scope.db.query(with_status_view("SELECT status FROM visible"), scope.now_ms).for_each([&](const Row& row) {
        std::string status;
        return row.read(status).map([&] { ++counts[status]; });
    }));
    return counts;
}

StatusSummary summarize(StatusCounts counts) {
    return {
        .withdrawn = counts["withdrawn"],
        .pending = counts["pending"],
        .excluded = counts["excluded"],
        .uploaded = counts["uploaded"],
        .duplicate = counts["duplicate"],
        .uncertain = counts["uncertain"],
    };
}

Result<std::uint64_t> count_matches(Scope& scope, const PromptQuery& query, const StatusCounts& counts) {
    if (!query.project.empty() || !query.session_id.empty() || !query.search.empty()) {
        const auto select = with_status_view(fmt::format("SELECT count(*) FROM visible {}", list_filter));
        return scope.db.query(select, scope.now_ms, query.project, query.session_id, query.status, query.search)
            .one<std::uint64_t>();
    }
    // The usual case needs no second pass over the archive.
    std::uint64_t total = 0;
    for (const auto& [status, count] : counts) {
        total += query.status.empty() || query.status == status ? count : 0;
    }
    return total;
}

Result<std::vector<PromptItem>> read_page(Scope& scope, const PromptQuery& query, std::uint64_t page) {
    const auto select = select_prompt_rows(fmt::format("{} ORDER BY ts_ms DESC,id LIMIT ?6 OFFSET ?7", list_filter));
    return scope.db
        .query(select, scope.now_ms, query.project, query.session_id, query.status, query.search, PromptPage::page_size,
               (page - 1) * PromptPage::page_size)
        .all(read_prompt_row);
}

Result<std::optional<PromptItem>> find_tracked(Scope& scope, std::string_view id) {
    return scope.db.query(select_prompt_rows("WHERE id=?2"), scope.now_ms, id).first(read_prompt_row);
}

}  // namespace

Result<void> from_json(const json::value& value, PromptQuery& query) {
    return read_members(value, {
                                   optional_member("project", query.project),
                                   optional_member("session_id", query.session_id),
                                   optional_member("status", query.status),
                                   optional_member("search", query.search),
                                   optional_member("page", query.page),
                               });
}

Result<PromptPage> list_prompts(const Service& service, PromptQuery query) {
    if (query.search.size() > max_search_bytes) {
        return fail("搜索内容过长");
    }
    if (query.session_id.size() > max_session_id_bytes) {
        return fail("对话 ID 过长");
    }
    query.project = normalize_path(query.project);

    TRY_ASSIGN(auto scope, open_scope(service));
    TRY_ASSIGN(const auto counts, count_statuses(scope));
    TRY_ASSIGN(const auto total, count_matches(scope, query, counts));
    const auto last_page = std::min(page_count(total, PromptPage::page_size), max_page);
    const auto page = std::clamp<std::uint64_t>(query.page, 1, last_page);
    TRY_ASSIGN(auto items, read_page(scope, query, page));
    return PromptPage{std::move(items), total, page, summarize(counts)};
}

Result<PromptDetail> prompt_detail(const Service& service, std::string_view id) {
    TRY_ASSIGN(auto scope, open_scope(service));
    TRY_ASSIGN(auto item, find_tracked(scope, id));
    if (!item) {
        return fail("记录超出当前追踪范围或时间窗口");
    }
    TRY_ASSIGN(auto content, read_prompt_content(scope.db, id));
    return PromptDetail{*std::move(item), std::move(content)};
}

Result<PromptDetailPage> prompt_detail_page(const Service& service, std::string_view id, std::uint64_t page) {
    constexpr auto page_size = PromptDetailPage::page_size;
    TRY_ASSIGN(auto detail, prompt_detail(service, id));
    const auto total_pages = page_count(detail.item.chars, page_size);
    page = std::clamp<std::uint64_t>(page, 1, total_pages);

    // SQLite's substr() would stop at a U+0000, and hide text that is uploaded all the same.
    detail.content = std::string(truncate_chars(skip_chars(detail.content, (page - 1) * page_size), page_size));
    return PromptDetailPage{std::move(detail), page, total_pages};
}

Result<void> set_excluded(Service& service, std::span<const std::string> ids, bool excluded) {
    TRY_ASSIGN(const auto busy, service.try_begin_busy());
    if (ids.empty() || ids.size() > max_ids_per_call) {
        return fail("请每次选择 1–200 条提示词");
    }
    TRY_ASSIGN(auto scope, open_scope(service));
    for (const auto& id : ids) {
        TRY_ASSIGN(const auto item, find_tracked(scope, id));
        if (item && item->status == "withdrawn") {
            return fail("这条提示词已从网站撤回，不能通过恢复待上传重新发布");
        }
    }
    return set_prompts_excluded(scope.db, ids, excluded, service.now());
}

}  // namespace copperleaf
