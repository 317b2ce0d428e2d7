#include "scanner/ingestion.hpp"

#include "base/digest.hpp"
#include "config/normalize.hpp"
#include "scanner/recognition.hpp"
#include "store/project_paths.hpp"

namespace copperleaf {
namespace {

Result<void> ingest_line(const ScanPass& pass, const SessionLine& line, FileContext& context, const PromptSink& sink) {
    TRY_ASSIGN(const auto record, parse_session_record(line));
    if (record.kind == RecordKind::other) {
        return {};
    }
    if (record.kind == RecordKind::turn_context && !record.payload.cwd.empty()) {
        context.cwd = normalize_path(record.payload.cwd);
        TRY(note_project_path(pass.db, record.payload.cwd, context.cwd));
    }
    const auto cutoff = earliest_cutoff(pass.cutoffs, context.cwd, context.session_id);
    TRY_ASSIGN(const auto prompt, recognise_prompt(record, line, context, cutoff));
    return prompt ? sink(*prompt) : Result<void>();
}

/// Stops before a line that is still being written, which the next scan reads.
Result<Cursor> ingest_records(const ScanPass& pass, LineReader reader, Cursor cursor, const PromptSink& sink) {
    while (true) {
        TRY_ASSIGN(const auto line, reader.next_session_line());
        if (!line.complete()) {
            return cursor;
        }
        TRY(ingest_line(pass, line, cursor.context, sink));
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
    TRY(note_project_path(pass.db, record->payload.cwd, header->project));
    TRY_ASSIGN(auto hash, hash_line(line));
    return Cursor{.offset = line.size(),
                  .header_hash = std::move(hash),
                  .context = {header->session_id, header->project, header->title, header->excluded},
                  .visited = pass.scan_id};
}

/// Goes on from the stored cursor, unless the file has been replaced or cut short since, or its project moved.
Result<Cursor> resume(Connection& db, const std::optional<Cursor>& stored, const Cursor& fresh, std::uint64_t file_size,
                      const SessionHint& hint) {
    if (!stored || stored->header_hash != fresh.header_hash || stored->offset > file_size) {
        return fresh;
    }
    if (stored->context.cwd != fresh.context.cwd) {
        TRY_ASSIGN(const bool moved, is_other_path_of(db, fresh.context.cwd, stored->context.cwd));
        if (moved) {
            return fresh;
        }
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
    TRY_ASSIGN(const auto stored, pass.writer.cursor_of(key));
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

    TRY_ASSIGN(const auto cursor, resume(pass.db, stored, *fresh, status.size, hint));
    const auto end = cursor.context.subagent ? cursor.offset : status.size;
    return pass.writer.write_file(key, [&](const PromptSink& sink) {
        return ingest_records(pass, LineReader(*file, cursor.offset, end), cursor, sink);
    });
}

}  // namespace copperleaf
