#include "scanner/recleaning.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "scanner/cleaning.hpp"
#include "store/inheritance.hpp"

namespace copperleaf {
namespace {

/// A row of `prompts`. Of its `values`, the time is not read.
struct StoredPrompt {
    PromptValues values;
    std::string timestamp;
};

constexpr auto select_stored =
    "SELECT id,fingerprint,project,session_id,content,source,timestamp FROM prompts WHERE id=?1";

Result<StoredPrompt> read_stored_row(const Row& row) {
    StoredPrompt stored;
    auto& values = stored.values;
    TRY(row.read(values.id, values.fingerprint, values.project, values.session_id, values.content, values.source,
                 stored.timestamp));
    return stored;
}

/// Whether the cleaned prompt has a row of its own already, beside that of its uncleaned form.
Result<bool> is_stored_apart(Connection& db, const PromptValues& cleaned, const PromptValues& stored) {
    if (cleaned.id == stored.id) {
        return false;
    }
    constexpr auto compare = "SELECT fingerprint=?2 AND content=?3 FROM prompts WHERE id=?1";
    TRY_ASSIGN(const auto same, db.query(compare, cleaned.id, cleaned.fingerprint, cleaned.content).first<bool>());
    if (same && !*same) {
        return fail("净化浏览器上下文时发现记录 ID 冲突，原记录已保留");
    }
    return same.has_value();
}

/// Moves `stored` to `cleaned` if that is its cleaned form, and tells whether it was.
Result<bool> resanitize_prompt(Connection& db, const PromptValues& cleaned, const PromptValues& stored, Time now) {
    if (!find_browser_context_start(stored.content) || strip_all_browser_context(stored.content) != cleaned.content) {
        return false;
    }
    TRY_ASSIGN(const bool stored_apart, is_stored_apart(db, cleaned, stored));

    TRY_ASSIGN(auto savepoint, db.savepoint("sanitize_browser_history"));
    TRY(inherit_history(db, cleaned.fingerprint, {stored.id, stored.fingerprint}, now));
    if (stored_apart) {
        TRY(db.execute("DELETE FROM prompts WHERE id=?1", stored.id));
    }
    TRY(db.execute("UPDATE prompts SET id=?1,fingerprint=?2,content=?3,preview=?4,chars=?5 WHERE id=?6", cleaned.id,
                   cleaned.fingerprint, cleaned.content, preview_of(cleaned.content), count_chars(cleaned.content),
                   stored_apart ? cleaned.id : stored.id));
    TRY(note_replaced_id(db, stored.id, cleaned.id));
    TRY(savepoint.commit());
    return true;
}

Result<bool> reclean(Connection& db, const StoredPrompt& stored, Time now) {
    const auto request = strip_all_browser_context(stored.values.content);
    if (!request || request == stored.values.content || is_blank(*request)) {
        return false;
    }
    if (!parse_rfc3339(stored.timestamp)) {
        return fail("invalid RFC 3339 time: {}", stored.timestamp);
    }
    auto cleaned = stored.values;
    cleaned.content = *request;
    cleaned.fingerprint = prompt_fingerprint(cleaned.project, cleaned.content);
    if (stored.values.id == record_id_from_text(stored.values, stored.timestamp)) {
        cleaned.id = record_id_from_text(cleaned, stored.timestamp);
    }
    return resanitize_prompt(db, cleaned, stored.values, now);
}

/// Counts the prompts that `change` changes, of those whose ids `candidates` selects. The ids are read
/// first, since a change may rename or delete rows.
template <class Change>
Result<std::uint64_t> change_each(Connection& db, Query candidates, Change change) {
    TRY_ASSIGN(auto ids, candidates.all<std::string>());
    std::ranges::sort(ids);
    std::uint64_t count = 0;
    for (const auto& id : ids) {
        TRY_ASSIGN(const auto stored, db.query(select_stored, id).one(read_stored_row));
        TRY_ASSIGN(const bool changed, change(stored));
        count += changed ? 1 : 0;
    }
    return count;
}

}  // namespace

Result<std::uint64_t> reclean_stored_prompts(Connection& db, Time now) {
    const auto change = [&](const StoredPrompt& stored) { return reclean(db, stored, now); };
    constexpr auto select = "SELECT id FROM prompts WHERE instr(content,'<in-app-browser-context')>0";
    return change_each(db, db.query(select), change);
}

Result<bool> reclean_earlier_form(Connection& db, const PromptValues& prompt, Time now) {
    const auto change = [&](const StoredPrompt& stored) { return resanitize_prompt(db, prompt, stored.values, now); };
    TRY_ASSIGN(const auto same_id, db.query(select_stored, prompt.id).first(read_stored_row));
    if (same_id && same_id->values.fingerprint != prompt.fingerprint) {
        return change(*same_id);
    }
    // An id that was made from the text differs too; what remains is the place and the time.
    constexpr auto select_same_moment = R"(
        SELECT id FROM prompts INDEXED BY prompts_with_browser_context
        WHERE project=?1 AND session_id=?2 AND ts_ms=?3 AND source=?4 AND fingerprint!=?5
          AND instr(content,'<in-app-browser-context')>0)";
    auto candidates = db.query(select_same_moment, prompt.project, prompt.session_id, datetime_to_epoch_ms(prompt.time),
                               prompt.source, prompt.fingerprint);
    TRY_ASSIGN(const auto changed, change_each(db, std::move(candidates), change));
    return changed > 0;
}

}  // namespace copperleaf
