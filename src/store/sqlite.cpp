/*
 * Wraps SQLite's C interface so that its errors come back as results. Connection::prepare lends a
 * cached statement to a Query, which binds values, steps through the rows and resets it at the
 * end. A Row reads from wherever the statement stands, so it is good only until the next step. A
 * Transaction points at its Connection, which must neither move nor go before it.
 */
#include "store/sqlite.hpp"

#include <sqlite3.h>

#include "base/text.hpp"

namespace copperleaf {
namespace {

Failure last_failure(sqlite3* handle) {
    return fail(sqlite3_errmsg(handle));
}

template <class T>
Result<void> take_value(SqlValue value, int index, T& target) {
    if (auto* held = std::get_if<T>(&value)) {
        target = std::move(*held);
        return {};
    }
    return fail("invalid column type at index {}", index);
}

SqlValue column_value(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
        case SQLITE_INTEGER:
            return std::int64_t{sqlite3_column_int64(statement, index)};
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, index);
        case SQLITE_TEXT: {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
            // The length is asked for after the text, since fetching the text may convert it to
            // UTF-8 and change the count. Passing it keeps zero bytes inside the text.
            const std::string_view text(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
            return is_valid_utf8(text) ? SqlValue(std::string(text)) : SqlValue();
        }
        default:
            return {};
    }
}

}  // namespace

Result<void> Row::read_column(int index, std::string& text) const {
    return take_value(column_value(statement_, index), index, text);
}

Result<void> Row::read_column(int index, std::int64_t& number) const {
    return take_value(column_value(statement_, index), index, number);
}

Result<void> Row::read_column(int index, std::uint64_t& number) const {
    std::int64_t stored = 0;
    TRY(read_column(index, stored));
    // Unsigned numbers are bound by a cast to signed, so 2^63 is stored as -2^63 and refused here.
    if (stored < 0) {
        return fail("integer {} out of range at index {}", stored, index);
    }
    number = static_cast<std::uint64_t>(stored);
    return {};
}

Result<void> Row::read_column(int index, bool& flag) const {
    std::int64_t stored = 0;
    TRY(read_column(index, stored));
    flag = stored != 0;
    return {};
}

Result<void> Row::read_column(int index, SqlValue& value) const {
    value = column_value(statement_, index);
    return {};
}

bool Row::is_null(int index) const {
    return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

Query::~Query() {
    // The cache keeps the statement, so its read must end here, or it could go on holding a lock,
    // and its values must not linger until the next use.
    if (statement_ && *statement_) {
        sqlite3_reset(statement_->get());
        sqlite3_clear_bindings(statement_->get());
    }
}

void Query::bind(int index, std::string_view text) {
    if (statement_) {
        // SQLite would bind NULL for the null pointer that an empty view may hold.
        const char* bytes = text.empty() ? "" : text.data();
        check_binding(sqlite3_bind_text64(statement_->get(), index, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
}

void Query::bind(int index, std::int64_t number) {
    if (statement_) {
        check_binding(sqlite3_bind_int64(statement_->get(), index, number));
    }
}

void Query::check_binding(int code) {
    if (code != SQLITE_OK) {
        // The failure takes the statement's place, so later binds do nothing and next_row reports
        // the first error.
        statement_ = fail(sqlite3_errstr(code));
    }
}

Result<std::optional<Row>> Query::next_row() {
    if (!statement_) {
        return Failure(statement_.error());
    }
    auto* statement = statement_->get();
    switch (sqlite3_step(statement)) {
        case SQLITE_ROW:
            return Row(statement);
        case SQLITE_DONE:
            return std::nullopt;
        default:
            return last_failure(sqlite3_db_handle(statement));
    }
}

Transaction::Transaction(Transaction&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      commit_sql_(std::move(other.commit_sql_)),
      rollback_sql_(std::move(other.rollback_sql_)) {}

Transaction::~Transaction() {
    if (db_ != nullptr) {
        // It fails when SQLite has rolled back by itself, as it does on a full disk.
        ignore_failure(db_->execute_batch(rollback_sql_));
    }
}

Result<void> Transaction::commit() {
    // A failed commit returns here with db_ still set, so the destructor rolls back. After a
    // success db_ is null, and commit must not be called again.
    TRY(db_->execute(commit_sql_));
    db_ = nullptr;
    return {};
}

void Connection::Close::operator()(sqlite3* handle) const {
    // SQLite puts off the closing until the last statement is finalised, so a Query may still hold
    // one when the connection goes.
    sqlite3_close_v2(handle);
}

Result<Connection> Connection::open(const fs::path& path, Access access) {
    constexpr int busy_timeout_ms = 5000;
    // c_str() would end at the zero byte and name a different file.
    if (has_zero_byte(path.native())) {
        return fail(std::make_error_code(std::errc::invalid_argument));
    }
    const int mode = access == Access::read_only ? SQLITE_OPEN_READONLY
                                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;
    sqlite3* handle = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &handle, mode | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually gives a handle even when opening fails, so it is owned before the check and
    // closed on either path.
    Connection db(handle);
    if (code != SQLITE_OK || sqlite3_busy_timeout(handle, busy_timeout_ms) != SQLITE_OK) {
        return last_failure(handle);
    }
    return db;
}

Result<void> Connection::execute_batch(const std::string& sql) {
    if (sqlite3_exec(handle_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return last_failure(handle_.get());
    }
    return {};
}

std::uint64_t Connection::changes() const {
    return static_cast<std::uint64_t>(sqlite3_changes64(handle_.get()));
}

Result<Transaction> Connection::begin() {
    TRY(execute("BEGIN IMMEDIATE"));
    return Transaction(*this, "COMMIT", "ROLLBACK");
}

Result<Transaction> Connection::savepoint(std::string_view name) {
    TRY(execute(fmt::format("SAVEPOINT {}", name)));
    // ROLLBACK TO undoes the changes but leaves the savepoint open, hence the RELEASE after it.
    // The name goes in unquoted, so it must be a plain identifier.
    return Transaction(*this, fmt::format("RELEASE {}", name), fmt::format("ROLLBACK TO {0}; RELEASE {0}", name));
}

Result<Query::Statement> Connection::prepare(std::string_view sql, int parameter_count) {
    auto kept = statements_.find(sql);
    // A count of 1 is the map's own reference. If a loop over a query runs the same SQL inside
    // itself, the count is 2, so the inner query gets a fresh statement, which replaces the old
    // one in the map; the outer query keeps its own alive until it ends.
    if (kept == statements_.end() || kept->second.use_count() > 1) {  // absent, or still being read
        sqlite3_stmt* fresh = nullptr;
        if (sqlite3_prepare_v2(handle_.get(), sql.data(), static_cast<int>(sql.size()), &fresh, nullptr) != SQLITE_OK) {
            return last_failure(handle_.get());
        }
        kept = statements_.insert_or_assign(std::string(sql), Query::Statement(fresh, sqlite3_finalize)).first;
    }
    if (const int wanted = sqlite3_bind_parameter_count(kept->second.get()); wanted != parameter_count) {
        return fail("wrong number of parameters: got {}, needed {}", parameter_count, wanted);
    }
    return kept->second;
}

}  // namespace copperleaf
