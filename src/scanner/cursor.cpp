#include "scanner/cursor.hpp"

#include "base/json.hpp"

namespace copperleaf {
namespace {

Result<FileContext> parse_context(std::string_view text) {
    TRY_ASSIGN(auto value, parse_json(text));
    if (const auto* list = value.if_array(); list != nullptr && list->size() == 4) {
        value = json::object{
            {"session_id", list->at(0)}, {"cwd", list->at(1)}, {"title", list->at(2)}, {"subagent", list->at(3)}};
    }
    FileContext context;
    TRY(read_members(value, {
                                required_member("session_id", context.session_id),
                                required_member("cwd", context.cwd),
                                required_member("title", context.title),
                                required_member("subagent", context.subagent),
                                optional_member("written", context.written),
                            }));
    return context;
}

std::string context_text(const FileContext& context) {
    return json::serialize(json::object{
        {"session_id", context.session_id},
        {"cwd", context.cwd},
        {"title", context.title},
        {"subagent", context.subagent},
        {"written", context.written},
    });
}

Result<Cursor> read_cursor_row(const Row& row) {
    Cursor cursor;
    std::string context;
    TRY(row.read(cursor.offset, cursor.header_offset, cursor.header_hash, context, cursor.visited));
    cursor.context = parse_context(context).value_or(FileContext());
    return cursor;
}

}  // namespace

Result<std::optional<Cursor>> load_cursor(Connection& db, std::string_view path) {
    return db.query("SELECT offset,header_offset,header_hash,context,visited FROM cursors WHERE path=?1", path)
        .first(read_cursor_row);
}

Result<void> save_cursor(Connection& db, std::string_view path, const Cursor& cursor) {
    constexpr auto upsert = R"(
        INSERT INTO cursors(path,offset,header_offset,header_hash,context,visited) VALUES(?1,?2,?3,?4,?5,?6)
        ON CONFLICT(path) DO UPDATE SET offset=excluded.offset,header_offset=excluded.header_offset,
            header_hash=excluded.header_hash,context=excluded.context,visited=excluded.visited)";
    return db.execute(upsert, path, cursor.offset, cursor.header_offset, cursor.header_hash,
                      context_text(cursor.context), cursor.visited);
}

Result<std::multimap<std::string, std::string>> files_by_session(Connection& db) {
    std::multimap<std::string, std::string> files;
    TRY(db.query("SELECT path,context FROM cursors").for_each([&](const Row& row) {
        std::string path;
        std::string context;
        return row.read(path, context).map([&] {
            files.emplace(parse_context(context).value_or(FileContext()).session_id, path);
        });
    }));
    return files;
}

Result<void> forget_cursors(Connection& db) {
    return db.execute("DELETE FROM cursors");
}

}  // namespace copperleaf
