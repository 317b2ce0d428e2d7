#include "scanner/ingestion.hpp"

#include <algorithm>
#include <vector>

#include "base/digest.hpp"
#include "config/normalize.hpp"
#include "scanner/recognition.hpp"
#include "store/project_paths.hpp"

namespace copperleaf {
namespace {

/// A line of a session file, to be named in a failure that is the line's own fault.
class LinePlace {
public:
    LinePlace(const File& file, std::string_view path, std::uint64_t offset)
        : file_(file), path_(path), offset_(offset) {}

    /// Names the file and the number of the line after `message`, and never anything that the line holds.
    Failure damaged(std::string message, Error reason) const {
        if (const auto number = line_number()) {
            message = fmt::format("{}，位于 {} 第 {} 行", message, path_, *number);
        }
        return Failure(Error{std::move(message), std::make_shared<const Error>(std::move(reason))});
    }

private:
    /// Counted from 1, by the line feeds before the line, since a cursor keeps only an offset.
    Result<std::uint64_t> line_number() const {
        std::vector<char> buffer(LineReader::buffer_bytes * 8);
        std::uint64_t number = 1;
        for (std::uint64_t offset = 0; offset < offset_;) {
            const auto wanted = std::min<std::uint64_t>(buffer.size(), offset_ - offset);
            TRY_ASSIGN(const auto piece, file_.read_at(offset, std::span(buffer).first(wanted)));
            if (piece.empty()) {
                break;
            }
            for (auto line_feed = piece.find('\n'); line_feed != std::string_view::npos;
                 line_feed = piece.find('\n', line_feed + 1)) {
                ++number;  // a search for each is many times faster than looking at every byte
            }
            offset += piece.size();
        }
        return number;
    }

    const File& file_;
    std::string_view path_;
    std::uint64_t offset_;
};

/// Takes the session's working folder from a record that names it, as written and as it resolves now.
Result<void> enter_folder(const ScanPass& pass, std::string_view cwd, std::string resolved, FileContext& context) {
    context.cwd = std::move(resolved);
    const auto written = normalize_spelling(cwd);
    TRY(pass.links.note(written));
    bool through_link = written != context.cwd;
    if (!through_link) {
        TRY_ASSIGN(through_link, pass.links.had_link_on(written));
    }
    context.written = through_link ? written : "";
    return note_project_path(pass.db, cwd, context.cwd);
}

/// The session as it was when the record was written, which may have been in another folder.
struct SessionThen {
    FileContext context;
    bool held_back = false;  ///< no scan saw where its links led then: it is in no project, whatever its path
};

Result<SessionThen> context_at(const ScanPass& pass, const Record& record, const FileContext& context) {
    if (context.written.empty()) {
        return SessionThen{context};
    }
    const auto time = prompt_time(record);
    if (!time) {
        return SessionThen{context};
    }
    SessionThen then{context};
    TRY_ASSIGN(const auto folder, pass.links.place_at(context.written, context.cwd, *time));
    then.context.cwd = folder.value_or(context.written);
    then.held_back = !folder;
    return then;
}

Result<void> ingest_line(const ScanPass& pass, const SessionLine& line, const LinePlace& place, FileContext& context,
                         const PromptSink& sink) {
    auto record = parse_session_record(line);
    if (!record) {
        return place.damaged(std::string(reading_failed), std::move(record).error());
    }
    if (record->kind == RecordKind::other) {
        return {};
    }
    if (record->kind == RecordKind::turn_context && !record->payload.cwd.empty()) {
        const auto& cwd = record->payload.cwd;
        return or_message(enter_folder(pass, cwd, normalize_path(cwd), context), reading_failed);
    }
    TRY_ASSIGN(const auto then, or_message(context_at(pass, *record, context), reading_failed));
    const auto& session = then.context;
    static const std::string no_project;
    const auto cutoff = earliest_cutoff(pass.cutoffs, then.held_back ? no_project : session.cwd, session.session_id);
    auto prompt = recognise_prompt(*record, line, session, cutoff);
    if (!prompt) {
        return place.damaged(std::string(reading_failed), std::move(prompt).error());
    }
    return *prompt ? or_message(sink(**prompt), reading_failed) : Result<void>();
}

/// Stops before a line that is still being written, which the next scan reads.
Result<Cursor> ingest_records(const ScanPass& pass, const File& file, std::string_view path, LineReader reader,
                              Cursor cursor, const PromptSink& sink) {
    while (true) {
        TRY_ASSIGN(const auto line, or_message(reader.next_session_line(), reading_failed));
        if (!line.complete()) {
            return cursor;
        }
        TRY(ingest_line(pass, line, LinePlace(file, path, cursor.offset), cursor.context, sink));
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

/// The cursor just after the file's header, its first line that holds more than white space. None, with a
/// warning, for a file that has no usable one.
Result<std::optional<Cursor>> read_header(const ScanPass& pass, const File& file, std::uint64_t size,
                                          std::string_view path, const SessionHint& hint) {
    LineReader reader(file, 0, size);
    TRY_ASSIGN(const auto placed, reader.next_line_past_blank_ones());
    const auto& [line, offset] = placed;
    // A header is still being written into an empty file, or into an unfinished line that holds more than
    // white space. A file of blank lines has none.
    if (!line.complete() && (!line.blank() || offset == 0)) {
        push_warning(pass.summary.warnings, fmt::format("会话头尚未写完，将在下次扫描继续：{}", path));
        return std::nullopt;
    }
    const auto record = parse_session_record(line);
    if (!record) {
        const auto& reason = record.error();
        return LinePlace(file, path, offset).damaged(fmt::format("会话头 JSON 格式无效：{}", reason.message), reason);
    }
    const auto header = read_session_header(*record, hint);
    if (!header) {
        push_warning(pass.summary.warnings, "某个会话缺少可靠的会话元数据，已跳过。");
        return std::nullopt;
    }
    Cursor cursor{.offset = offset + line.size(),
                  .header_offset = offset,
                  .context = {header->session_id, header->project, header->title, header->excluded},
                  .visited = pass.scan_id};
    if (!record->payload.cwd.empty()) {
        TRY(enter_folder(pass, record->payload.cwd, header->project, cursor.context));
    }
    TRY_ASSIGN(cursor.header_hash, hash_line(line));
    return cursor;
}

/// Goes on from the stored cursor, unless the file has been replaced or cut short since, or its project moved.
/// Blank lines that were added before the header, or taken away, move the lines after it by as much.
Result<Cursor> resume(Connection& db, const std::optional<Cursor>& stored, const Cursor& fresh, std::uint64_t file_size,
                      const SessionHint& hint) {
    if (!stored || stored->header_hash != fresh.header_hash) {
        return fresh;
    }
    const auto offset = stored->offset - stored->header_offset + fresh.header_offset;
    if (offset > file_size) {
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
        cursor.offset = offset;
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
    TRY_ASSIGN(const auto fresh, read_header(pass, *file, status.size, key, hint));
    if (!fresh) {
        return {};
    }
    ++pass.summary.files;

    TRY_ASSIGN(const auto cursor, resume(pass.db, stored, *fresh, status.size, hint));
    const auto end = cursor.context.subagent ? cursor.offset : status.size;
    return pass.writer.write_file(key, [&](const PromptSink& sink) {
        return ingest_records(pass, *file, key, LineReader(*file, cursor.offset, end), cursor, sink);
    });
}

}  // namespace copperleaf
