#include "scanner/prompt_writer.hpp"

#include <algorithm>
#include <utility>

#include "base/text.hpp"
#include "scanner/moved_projects.hpp"
#include "scanner/prompt_rows.hpp"
#include "scanner/recleaning.hpp"
#include "scanner/second_copies.hpp"
#include "store/inheritance.hpp"

namespace copperleaf {
namespace {

constexpr std::size_t max_waiting_files = 200;
constexpr std::size_t max_waiting_bytes = 2'000'000;

// A temporary table, so that writing to it takes no lock on the archive.
constexpr auto reset_overflow = R"(
    CREATE TEMP TABLE IF NOT EXISTS overflow(id, fingerprint, project, session_id, session_title, content, source, ts_ms);
    DELETE FROM overflow;)";

Result<void> write_overflow(Connection& db, const PromptValues& prompt) {
    return db.execute("INSERT INTO overflow VALUES(?1,?2,?3,?4,?5,?6,?7,?8)", prompt.id, prompt.fingerprint,
                      prompt.project, prompt.session_id, prompt.session_title, prompt.content, prompt.source,
                      datetime_to_epoch_ms(prompt.time));
}

Result<void> read_overflow(Connection& db, const PromptSink& sink) {
    return db.query(select_prompt_values("overflow ORDER BY rowid")).for_each([&](const Row& row) {
        return read_values_row(row).and_then(sink);
    });
}

/// Tells whether the id was new.
Result<bool> insert_prompt(Connection& db, const PromptValues& prompt) {
    TRY(db.execute("INSERT OR IGNORE INTO prompts VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)", prompt.id,
                   prompt.fingerprint, prompt.project, prompt.session_id, prompt.session_title,
                   now_rfc3339(prompt.time), datetime_to_epoch_ms(prompt.time), prompt.content,
                   preview_of(prompt.content), count_chars(prompt.content), prompt.source));
    return db.changes() > 0;
}

/// Tells whether the prompt was new. `stored` holds the ids that this scan stored, and takes this one's.
Result<bool> store_prompt(Connection& db, const PromptValues& prompt, Time now, StoredRows& stored) {
    TRY_ASSIGN(const bool recleaned, reclean_earlier_form(db, prompt, now));
    TRY_ASSIGN(auto former_rows, rows_under_other_paths(db, prompt));
    if (former_rows.empty()) {
        TRY_ASSIGN(former_rows, rows_placed_elsewhere(db, prompt, stored));
    }
    TRY_ASSIGN(const bool second_copy, is_second_copy(db, prompt));
    if (recleaned || (second_copy && former_rows.empty())) {  // a copy that has a row must move with its project
        return false;
    }
    TRY(db.execute("INSERT OR IGNORE INTO fingerprints(fingerprint,updated_at) VALUES(?1,?2)", prompt.fingerprint,
                   now_rfc3339(prompt.time)));
    if (db.changes() > 0) {
        TRY(inherit_exclusion_of_typed_text(db, prompt));
    }
    // Among a text's paths the later decision wins. The line's own row comes last, so that its exclusion always holds.
    TRY(inherit_from_other_paths(db, prompt));
    for (const auto& former : former_rows) {
        TRY(inherit_history(db, prompt.fingerprint, former, now));
        TRY(db.execute("DELETE FROM prompts WHERE id=?1", former.id));
        TRY(note_replaced_id(db, former.id, prompt.id));
    }
    TRY_ASSIGN(const bool inserted, insert_prompt(db, prompt));
    if (inserted) {
        stored.add(prompt.id);
    }
    return inserted && former_rows.empty();
}

}  // namespace

Result<std::optional<Cursor>> PromptWriter::cursor_of(std::string_view path) {
    const auto waiting = std::ranges::find(waiting_, path, &WaitingFile::path);
    return waiting == waiting_.end() ? load_cursor(db_, path) : waiting->cursor;
}

Result<void> PromptWriter::write_file(std::string path, const FileReading& read) {
    WaitingFile file{.path = std::move(path)};
    const auto keep = [&](const PromptValues& prompt) { return keep_waiting(file, prompt); };
    TRY_ASSIGN(file.cursor, read(keep));
    waiting_.push_back(std::move(file));
    return waiting_.size() < max_waiting_files && waiting_bytes_ < max_waiting_bytes ? Result<void>() : flush();
}

Result<void> PromptWriter::keep_waiting(WaitingFile& file, const PromptValues& prompt) {
    if (waiting_bytes_ < max_waiting_bytes) {
        waiting_bytes_ += sizeof(prompt) + prompt.content.size();
        file.prompts.push_back(prompt);
        return {};
    }
    if (!std::exchange(file.overflowed, true)) {
        TRY(db_.execute_batch(reset_overflow));
    }
    return write_overflow(db_, prompt);
}

Result<void> PromptWriter::flush() {
    const auto files = std::exchange(waiting_, {});
    waiting_bytes_ = 0;
    if (files.empty() || store_together(files)) {
        return {};
    }
    // One file must not take those before it down with it.
    for (const auto& file : files) {
        TRY(store_together({&file, 1}));
    }
    return {};
}

Result<void> PromptWriter::store_together(std::span<const WaitingFile> files) {
    std::uint64_t added = 0;
    std::uint64_t skipped = 0;
    const auto store = [&](const PromptValues& prompt) {
        return store_prompt(db_, prompt, now_, stored_).map([&](bool is_new) { ++(is_new ? added : skipped); });
    };
    TRY_ASSIGN(auto transaction, db_.begin());
    for (const auto& file : files) {
        TRY(or_message(store_file(file, store), reading_failed));
    }
    TRY(transaction.commit());
    summary_.added += added;
    summary_.skipped += skipped;
    return {};
}

Result<void> PromptWriter::store_file(const WaitingFile& file, const PromptSink& store) {
    for (const auto& prompt : file.prompts) {
        TRY(store(prompt));
    }
    if (file.overflowed) {
        TRY(read_overflow(db_, store));
    }
    return save_cursor(db_, file.path, file.cursor);
}

}  // namespace copperleaf
