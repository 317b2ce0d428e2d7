#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "store/sqlite.hpp"

namespace copperleaf {

/// What the lines before a cursor said of their session.
struct FileContext {
    std::string session_id;
    std::string cwd;  ///< normalised; may be empty
    std::string title;
    bool subagent = false;  ///< not a user's session
    std::string written;    ///< `cwd` as the session wrote it, where that leads through a link
};

/// How far a session file has been read.
struct Cursor {
    std::uint64_t offset = 0;         ///< always just after a complete line
    std::uint64_t header_offset = 0;  ///< where the header begins, after any blank lines
    std::string header_hash;          ///< of the header; another one means that the file was replaced
    FileContext context;
    std::string visited;  ///< the last scan that handled the file
};

Result<std::optional<Cursor>> load_cursor(Connection& db, std::string_view path);
Result<void> save_cursor(Connection& db, std::string_view path, const Cursor& cursor);

/// The path of every file that has a cursor, by its session id.
Result<std::multimap<std::string, std::string>> files_by_session(Connection& db);

/// Makes the next scan read every file from its beginning.
Result<void> forget_cursors(Connection& db);

}  // namespace copperleaf
