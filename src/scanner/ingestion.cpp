#include "scanner/ingestion.hpp"

#include "base/digest.hpp"
#include "base/text.hpp"
#include "config/normalize.hpp"
#include "scanner/cursor.hpp"
#include "scanner/recleaning.hpp"
#include "scanner/recognition.hpp"
#include "store/inheritance.hpp"

namespace copperleaf {
namespace {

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

Result<void> ingest_line(const ScanPass& pass, const SessionLine& line, FileContext& context) {
    TRY_ASSIGN(const auto record, parse_session_record(line));
    if (record.kind == RecordKind::turn_context && !record.payload.cwd.empty()) {
        context.cwd = normalize_path(record.payload.cwd);
    }
    const auto cutoff = earliest_cutoff(pass.cutoffs, context.cwd, context.session_id);
    TRY_ASSIGN(const auto prompt, recognise_prompt(record, line, context, cutoff));
    if (prompt) {
        TRY_ASSIGN(const bool added, store_prompt(pass.db, *prompt, pass.now));
        ++(added ? pass.summary.added : pass.summary.skipped);
    }
    return {};
}

/// Stops before a line that is still being written, which the next scan reads.
Result<void> ingest_records(const ScanPass& pass, LineReader& reader, std::string_view path, Cursor& cursor) {
    while (true) {
        TRY_ASSIGN(const auto line, reader.next_session_line());
        if (!line.complete()) {
            return save_cursor(pass.db, path, cursor);
        }
        TRY(ingest_line(pass, line, cursor.context));
        cursor.offset += line.size();
    }
}

Result<std::string> hash_line(const SessionLine& line) {
    Sha256 digest;
    for (const auto next_piece = line.pieces();;) {
        TRY_ASSIGN(const auto piece, next_piece());
        if (piece.empty()) {
            return digest.finish_hex();
        }
        digest.update(piece);
    }
}

/// The cursor just after the file's header. None, with a warning, for a file that has no usable one.
Result<std::optional<Cursor>> read_header(const ScanPass& pass, LineReader reader, std::string_view path,
                                          const SessionHint& hint) {
    TRY_ASSIGN(const auto line, reader.next_session_line());
    if (!line.complete()) {
        push_warning(pass.summary.warnings, fmt::format("会话头尚未写完，将在下次扫描继续：{}", path));
        return std::nullopt;
    }
    const auto record = parse_session_record(line);
    if (!record) {
        return fail("会话头 JSON 格式无效：{}", record.error().message);
    }
    const auto header = read_session_header(*record, hint);
    if (!header) {
        push_warning(pass.summary.warnings, "某个会话缺少可靠的会话元数据，已跳过。");
        return std::nullopt;
    }
    TRY_ASSIGN(auto hash, hash_line(line));
    return Cursor{.offset = line.size(),
                  .header_hash = std::move(hash),
                  .context = {header->session_id, header->project, header->title, header->excluded},
                  .visited = pass.scan_id};
}

/// Goes on from the stored cursor, unless the file has been replaced or cut short since.
Cursor resume(const std::optional<Cursor>& stored, const Cursor& fresh, std::uint64_t file_size,
              const SessionHint& hint) {
    if (!stored || stored->header_hash != fresh.header_hash || stored->offset > file_size) {
        return fresh;
    }
    Cursor cursor = fresh;
    cursor.context = stored->context;
    cursor.context.subagent |= fresh.context.subagent;
    if (!hint.title.empty()) {
        cursor.context.title = fresh.context.title;
    }
    if (!cursor.context.subagent) {
        cursor.offset = stored->offset;
    }
    return cursor;
}

}  // namespace

Result<void> scan_session_file(const ScanPass& pass, const fs::path& path, const SessionHint& hint) {
    const auto key = path_text(path);
    TRY_ASSIGN(const auto stored, load_cursor(pass.db, key));
    if (stored && stored->visited == pass.scan_id) {
        return {};
    }
    const auto file = File::open_for_reading(path);
    if (!file) {
        push_warning(pass.summary.warnings, "无法读取会话文件：" + key);
        return {};
    }

    // What Codex appends from here on waits for the next scan.
    TRY_ASSIGN(const auto status, file->status());
    TRY_ASSIGN(const auto fresh, read_header(pass, LineReader(*file, 0, status.size), key, hint));
    if (!fresh) {
        return {};
    }
    ++pass.summary.files;

    auto cursor = resume(stored, *fresh, status.size, hint);
    if (cursor.context.subagent || cursor.offset == status.size) {
        return save_cursor(pass.db, key, cursor);
    }
    LineReader reader(*file, cursor.offset, status.size);
    TRY_ASSIGN(auto transaction, pass.db.begin());
    TRY(or_message(ingest_records(pass, reader, key, cursor), "读取会话记录失败"));
    return transaction.commit();
}

}  // namespace copperleaf
