#include "scanner/second_copies.hpp"

#include <algorithm>

#include "scanner/cleaning.hpp"
#include "scanner/prompt_rows.hpp"
#include "store/exclusions.hpp"
#include "store/inheritance.hpp"
#include "store/project_paths.hpp"

namespace copperleaf {
namespace {

// Both take a session, a source and a time, and look at what the other source recorded around it.
constexpr auto select_copies_of_text = R"(
    SELECT id,fingerprint FROM prompts INDEXED BY prompts_hash
    WHERE session_id=?1 AND source!=?2 AND ts_ms BETWEEN ?3-2000 AND ?3+2000 AND fingerprint=?4)";
constexpr auto select_texts_with_pictures = R"(
    SELECT content FROM prompts INDEXED BY prompts_with_pictures
    WHERE session_id=?1 AND source!=?2 AND ts_ms BETWEEN ?3-2000 AND ?3+2000 AND project=?4
      AND instr(content,'</image>')>0)";

/// The fingerprint that the prompt would have without its pictures.
std::string typed_fingerprint(const PromptValues& prompt) {
    const auto typed = typed_text(prompt.content);
    return typed == prompt.content ? prompt.fingerprint : prompt_fingerprint(prompt.project, typed);
}

Result<void> fold_copies_into(Connection& db, const PromptValues& prompt, Time now) {
    constexpr auto forget = R"(
        DELETE FROM prompts WHERE id=?1 AND NOT EXISTS(SELECT 1 FROM server_receipts WHERE fingerprint=?2 AND id=?1))";
    const auto typed = typed_fingerprint(prompt);
    if (typed == prompt.fingerprint) {
        return {};
    }
    TRY_ASSIGN(const auto copies, db.query(select_copies_of_text, prompt.session_id, prompt.source,
                                           datetime_to_epoch_ms(prompt.time), typed)
                                      .all(read_names_row));
    for (const auto& copy : copies) {
        TRY(inherit_history(db, prompt.fingerprint, copy, now));
        TRY(db.execute(forget, copy.id, copy.fingerprint));
        if (db.changes() > 0) {
            TRY(note_replaced_id(db, copy.id, prompt.id));
        }
    }
    return {};
}

}  // namespace

Result<bool> is_second_copy(Connection& db, const PromptValues& prompt) {
    const auto ts_ms = datetime_to_epoch_ms(prompt.time);
    const auto typed = typed_fingerprint(prompt);
    TRY_ASSIGN(const auto plain,
               db.query(select_copies_of_text, prompt.session_id, prompt.source, ts_ms, typed).first(read_names_row));
    if (plain) {
        return true;
    }
    TRY_ASSIGN(const auto with_pictures,
               db.query(select_texts_with_pictures, prompt.session_id, prompt.source, ts_ms, prompt.project)
                   .all<std::string>());
    return std::ranges::any_of(with_pictures, [&](const std::string& content) {
        return prompt_fingerprint(prompt.project, typed_text(content)) == typed;
    });
}

Result<void> inherit_exclusion_of_typed_text(Connection& db, const PromptValues& prompt) {
    const auto words = typed_text(prompt.content);
    if (words == prompt.content) {
        return {};
    }
    TRY_ASSIGN(auto paths, other_paths_of(db, prompt.project));
    paths.push_back(prompt.project);
    for (const auto& path : paths) {
        const auto typed = prompt_fingerprint(path, words);
        TRY_ASSIGN(const bool excluded, is_excluded(db, typed));
        if (excluded) {
            TRY(adopt_later_decision(db, prompt.fingerprint, typed));
        }
    }
    return {};
}

Result<void> fold_stored_second_copies(Connection& db, Time now) {
    const auto select = select_prompt_values("prompts WHERE instr(content,'</image>')>0");
    return db.query(select).for_each([&](const Row& row) -> Result<void> {
        TRY_ASSIGN(const auto message, read_values_row(row));
        return fold_copies_into(db, message, now);
    });
}

}  // namespace copperleaf
