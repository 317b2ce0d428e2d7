#include "scanner/prompt_writer.hpp"

#include <algorithm>
#include <utility>

#include "base/text.hpp"
#include "scanner/recleaning.hpp"
#include "store/inheritance.hpp"

namespace copperleaf {
namespace {

constexpr std::size_t max_waiting_files = 200;
constexpr std::size_t max_waiting_bytes = 2'000'000;

constexpr auto reading_failed = "读取会话记录失败";

/// Codex may record a prompt twice within moments: as an event, and as the message to the model.
Result<bool> is_second_copy(Connection& db, const PromptValues& prompt) {
    constexpr auto select = R"(
        SELECT EXISTS(SELECT 1 FROM prompts
                      WHERE session_id=?1 AND fingerprint=?2 AND source!=?3 AND ts_ms BETWEEN ?4-2000 AND ?4+2000))";
    return db.query(select, prompt.session_id, prompt.fingerprint, prompt.source, datetime_to_epoch_ms(prompt.time))
        .one<bool>();
}

/// Tells whether the id was new.
Result<bool> insert_prompt(Connection& db, const PromptValues& prompt) {
    const auto timestamp = now_rfc3339(prompt.time);
    TRY(db.execute("INSERT OR IGNORE INTO fingerprints(fingerprint,updated_at) VALUES(?1,?2)", prompt.fingerprint,
                   timestamp));
    TRY(db.execute("INSERT OR IGNORE INTO prompts VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)", prompt.id,
                   prompt.fingerprint, prompt.project, prompt.session_id, prompt.session_title, timestamp,
                   datetime_to_epoch_ms(prompt.time), prompt.content, preview_of(prompt.content),
                   count_chars(prompt.content), prompt.source));
    return db.changes() > 0;
}

Result<PromptNames> read_names_row(const Row& row) {
    PromptNames names;
    TRY(row.read(names.id, names.fingerprint));
    return names;
}

/// A project's path is resolved when it is read. Once the folder has been moved or a link has changed,
/// the very same line gives a prompt of another project, which must not count as undecided.
Result<void> inherit_from_former_project(Connection& db, const PromptValues& prompt, Time now) {
    constexpr auto select = R"(
        SELECT id,fingerprint FROM prompts WHERE session_id=?1 AND ts_ms=?2 AND project!=?3 AND source=?4 AND content=?5)";
    TRY_ASSIGN(const auto formers, db.query(select, prompt.session_id, datetime_to_epoch_ms(prompt.time),
                                            prompt.project, prompt.source, prompt.content)
                                       .all(read_names_row));
    for (const auto& former : formers) {
        TRY(inherit_history(db, prompt.fingerprint, former, now));
    }
    return {};
}

/// Tells whether the prompt was new.
Result<bool> store_prompt(Connection& db, const PromptValues& prompt, Time now) {
    TRY_ASSIGN(const bool recleaned, reclean_earlier_form(db, prompt, now));
    TRY_ASSIGN(const bool second_copy, is_second_copy(db, prompt));
    if (recleaned || second_copy) {
        return false;
    }
    TRY_ASSIGN(const bool inserted, insert_prompt(db, prompt));
    if (inserted) {
        TRY(inherit_from_former_project(db, prompt, now));
    }
    return inserted;
}

}  // namespace

Result<std::optional<Cursor>> PromptWriter::cursor_of(std::string_view path) {
    const auto waiting = std::ranges::find(waiting_, path, &WaitingFile::path);
    return waiting == waiting_.end() ? load_cursor(db_, path) : waiting->cursor;
}

Result<void> PromptWriter::write_file(std::string path, std::uint64_t unread_bytes, const FileReading& read) {
    if (unread_bytes > max_waiting_bytes) {
        TRY(flush());
        return in_transaction([&](const PromptSink& store) -> Result<void> {
            TRY_ASSIGN(const auto cursor, read(store));
            return save_cursor(db_, path, cursor);
        });
    }

    WaitingFile file{.path = std::move(path)};
    const auto keep = [&](const PromptValues& prompt) {
        waiting_bytes_ += sizeof(prompt) + prompt.content.size();
        file.prompts.push_back(prompt);
        return Result<void>();
    };
    TRY_ASSIGN(file.cursor, or_message(read(keep), reading_failed));
    waiting_.push_back(std::move(file));
    return waiting_.size() < max_waiting_files && waiting_bytes_ < max_waiting_bytes ? Result<void>() : flush();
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
    return in_transaction([&](const PromptSink& store) -> Result<void> {
        for (const auto& file : files) {
            for (const auto& prompt : file.prompts) {
                TRY(store(prompt));
            }
            TRY(save_cursor(db_, file.path, file.cursor));
        }
        return {};
    });
}

Result<void> PromptWriter::in_transaction(const std::function<Result<void>(const PromptSink&)>& write) {
    std::uint64_t added = 0;
    std::uint64_t skipped = 0;
    const auto store = [&](const PromptValues& prompt) {
        return store_prompt(db_, prompt, now_).map([&](bool is_new) { ++(is_new ? added : skipped); });
    };
    TRY_ASSIGN(auto transaction, db_.begin());
    TRY(or_message(write(store), reading_failed));
    TRY(transaction.commit());
    summary_.added += added;
    summary_.skipped += skipped;
    return {};
}

}  // namespace copperleaf
