#include "scanner/moved_projects.hpp"

#include <set>

#include "scanner/prompt_rows.hpp"
#include "store/project_paths.hpp"
#include "store/status_view.hpp"

namespace copperleaf {

Result<void> inherit_from_other_paths(Connection& db, const PromptValues& prompt) {
    TRY_ASSIGN(const auto paths, other_paths_of(db, prompt.project));
    for (const auto& path : paths) {
        auto there = prompt;
        there.project = path;
        // An id that Codex gave can't be made again, so this is always the one made from the text.
        const PromptNames names{record_id_from_text(there, now_rfc3339(there.time)),
                                prompt_fingerprint(path, there.content)};
        TRY(adopt_later_decision(db, prompt.fingerprint, names.fingerprint));
        TRY(inherit_server_records(db, prompt.fingerprint, names));
    }
    return {};
}

Result<std::vector<PromptNames>> rows_under_other_paths(Connection& db, const PromptValues& prompt) {
    constexpr auto select = R"(
        SELECT id,fingerprint FROM prompts INDEXED BY prompts_hash
        WHERE fingerprint=?1 AND ts_ms=?2 AND session_id=?3 AND source=?4 AND content=?5)";
    TRY_ASSIGN(const auto paths, other_paths_of(db, prompt.project));
    std::vector<PromptNames> rows;
    for (const auto& path : paths) {
        TRY_ASSIGN(const auto found,
                   db.query(select, prompt_fingerprint(path, prompt.content), datetime_to_epoch_ms(prompt.time),
                            prompt.session_id, prompt.source, prompt.content)
                       .all(read_names_row));
        rows.insert(rows.end(), found.begin(), found.end());
    }
    return rows;
}

Result<std::vector<PromptNames>> rows_placed_elsewhere(Connection& db, const PromptValues& prompt,
                                                       const StoredRows& stored_since) {
    constexpr auto select = R"(
        SELECT id,fingerprint FROM prompts INDEXED BY prompts_session_time
        WHERE session_id=?1 AND ts_ms=?2 AND source=?3 AND content=?4 AND project<>?5
          AND NOT EXISTS(SELECT 1 FROM prompts WHERE id=?6))";
    TRY_ASSIGN(auto rows, db.query(select, prompt.session_id, datetime_to_epoch_ms(prompt.time), prompt.source,
                                   prompt.content, prompt.project, prompt.id)
                              .all(read_names_row));
    std::erase_if(rows, [&](const PromptNames& row) { return stored_since.contains(row.id); });
    return rows;
}

Result<void> fold_lines_stored_twice(Connection& db, Time now) {
    // Of the rows of one line, the one that went out stays, else the first stored.
    constexpr auto select = R"(
        SELECT keep.id, keep.fingerprint, other.id, other.fingerprint FROM prompts keep
        JOIN prompts other INDEXED BY prompts_session_time
          ON other.session_id=keep.session_id AND other.ts_ms=keep.ts_ms AND other.source=keep.source
         AND other.content=keep.content AND other.project<>keep.project
        WHERE (EXISTS(SELECT 1 FROM server_receipts WHERE fingerprint=keep.fingerprint), other.rowid)
            > (EXISTS(SELECT 1 FROM server_receipts WHERE fingerprint=other.fingerprint), keep.rowid)
        ORDER BY other.rowid)";
    struct Fold {
        PromptNames keep;
        PromptNames other;
    };
    std::vector<Fold> folds;
    TRY(db.query(select).for_each([&](const Row& row) -> Result<void> {
        auto& fold = folds.emplace_back();
        return row.read(fold.keep.id, fold.keep.fingerprint, fold.other.id, fold.other.fingerprint);
    }));
    std::set<std::string> folded;
    for (const auto& [keep, other] : folds) {
        if (folded.contains(keep.id) || !folded.insert(other.id).second) {
            continue;  // a row of three or more, which its first keeper takes
        }
        TRY(inherit_history(db, keep.fingerprint, other, now));
        TRY(db.execute("DELETE FROM prompts WHERE id=?1", other.id));
        TRY(note_replaced_id(db, other.id, keep.id));
    }
    return {};
}

Result<void> settle_pending_of_moved_projects(Connection& db, const AppConfig& config, Time now) {
    const auto select = with_status_view("SELECT id FROM visible WHERE project=?2 AND status='pending'");
    TRY(prepare_scope_tables(db, config, now));
    TRY_ASSIGN(const auto projects, projects_with_other_paths(db));
    for (const auto& project : projects) {
        TRY_ASSIGN(const auto ids, db.query(select, datetime_to_epoch_ms(now), project).all<std::string>());
        TRY_ASSIGN(auto transaction, db.begin());
        for (const auto& id : ids) {
            TRY_ASSIGN(const auto prompt,
                       db.query(select_prompt_values("prompts WHERE id=?1"), id).one(read_values_row));
            TRY(inherit_from_other_paths(db, prompt));
        }
        TRY(transaction.commit());
    }
    return {};
}

}  // namespace copperleaf
