#include "service/prompts.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include "base/text.hpp"
#include "config/normalize.hpp"
#include "config/validation.hpp"
#include "store/exclusions.hpp"
#include "store/inheritance.hpp"

namespace copperleaf {
namespace {

constexpr std::size_t max_search_bytes = 1000;
constexpr std::uint64_t max_page = 1'000'000;
constexpr std::size_t max_ids_per_call = 200;

/// Every tracked prompt with its status, and whether it is of the project, the session and the text asked for.
/// The texts are searched in a pass of their own, in the order in which they lie in the file.
constexpr std::string_view select_survey = R"(
    SELECT status, ts_ms, row_id,
           (?2='' OR project=?2) AND (?3='' OR session_id=?3) AND (?4='' OR row_id IN (
               SELECT rowid FROM prompts WHERE (?2='' OR project=?2) AND (?3='' OR session_id=?3)
                   AND (instr(lower(session_title),lower(?4))>0 OR instr(lower(content),lower(?4))>0)))
    FROM visible ORDER BY fingerprint)";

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

struct Match {
    std::int64_t ts_ms = 0;
    std::int64_t row_id = 0;
};

/// What the one pass over the archive finds.
struct Survey {
    StatusCounts counts;
    std::vector<Match> matches;  ///< newest first; those of one millisecond in any order
};

Result<Survey> survey_prompts(Scope& scope, const PromptQuery& query) {
    Survey survey;
    auto rows =
        scope.db.query(with_status_view(select_survey), scope.now_ms, query.project, query.session_id, query.search);
    TRY(rows.for_each([&](const Row& row) -> Result<void> {
        std::string status;
        Match match;
        bool wanted = false;
        TRY(row.read(status, match.ts_ms, match.row_id, wanted));
        ++survey.counts[status];
        if (wanted && (query.status.empty() || query.status == status)) {
            survey.matches.push_back(match);
        }
        return {};
    }));
    std::ranges::sort(survey.matches, std::greater(), &Match::ts_ms);
    return survey;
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

Result<std::vector<PromptItem>> read_page(Scope& scope, std::span<const Match> matches, std::uint64_t page) {
    if (matches.empty()) {
        return {};
    }
    // Ids order the prompts of one millisecond, so those that share one with the page's ends are read too.
    const auto offset = (page - 1) * PromptPage::page_size;
    const auto newest_ms = matches[offset].ts_ms;
    const auto oldest_ms = matches[std::min(offset + PromptPage::page_size, matches.size()) - 1].ts_ms;
    const auto first = std::ranges::lower_bound(matches, newest_ms, std::greater(), &Match::ts_ms);
    const auto last = std::ranges::upper_bound(matches, oldest_ms, std::greater(), &Match::ts_ms);

    json::array row_ids;
    std::transform(first, last, std::back_inserter(row_ids), [](const Match& match) { return match.row_id; });
    const auto select = select_prompt_rows(
        "WHERE row_id IN (SELECT value FROM json_each(?2)) ORDER BY +ts_ms DESC,id LIMIT ?3 OFFSET ?4");
    return scope.db
        .query(select, scope.now_ms, json::serialize(row_ids), PromptPage::page_size,
               static_cast<std::int64_t>(offset) - (first - matches.begin()))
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
    TRY_ASSIGN(const auto snapshot, scope.db.savepoint("list"));  // a scan may delete rows meanwhile
    TRY_ASSIGN(const auto survey, survey_prompts(scope, query));
    const std::uint64_t total = survey.matches.size();
    const auto last_page = std::min(page_count(total, PromptPage::page_size), max_page);
    const auto page = std::clamp<std::uint64_t>(query.page, 1, last_page);
    TRY_ASSIGN(auto items, read_page(scope, survey.matches, page));
    return PromptPage{std::move(items), total, page, summarize(survey.counts)};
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
    // The page may still show an id that a move or a cleaning has replaced since.
    std::vector<std::string> current;
    for (const auto& id : ids) {
        TRY_ASSIGN(current.emplace_back(), current_id(scope.db, id));
        TRY_ASSIGN(const auto item, find_tracked(scope, current.back()));
        if (item && item->status == "withdrawn") {
            return fail("这条提示词已从网站撤回，不能通过恢复待上传重新发布");
        }
    }
    return set_prompts_excluded(scope.db, current, excluded, service.now());
}

}  // namespace copperleaf
