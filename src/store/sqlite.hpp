#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/files.hpp"
#include "base/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace copperleaf {

/// A column of any type. Null, a blob and text that isn't UTF-8 all read as `std::monostate`.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

/// The current row of a query. Nothing is converted: a column of another type is a failure.
class Row {
public:
    explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

    /// Reads the leading columns, in order.
    template <class... Columns>
    Result<void> read(Columns&... columns) const {
        Result<void> outcome;
        int index = 0;
        static_cast<void>(((outcome = read_column(index++, columns)) && ...));
        return outcome;
    }

private:
    Result<void> read_column(int index, std::string& text) const;
    Result<void> read_column(int index, std::int64_t& number) const;
    Result<void> read_column(int index, std::uint64_t& number) const;
    Result<void> read_column(int index, bool& flag) const;
    Result<void> read_column(int index, SqlValue& value) const;

    template <class T>
    Result<void> read_column(int index, std::optional<T>& nullable) const {
        nullable.reset();
        return is_null(index) ? Result<void>() : read_column(index, nullable.emplace());
    }

    bool is_null(int index) const;

    sqlite3_stmt* statement_;
};

/// Turns a row into a record.
template <class T>
using RowReader = Result<T> (*)(const Row&);

/// The reader for a query with one column.
template <class T>
Result<T> read_single(const Row& row) {
    T value{};
    TRY(row.read(value));
    return value;
}

/// A statement with its parameters bound, to be run once by one of the reading functions. A failure
/// to prepare or bind it is reported by that function.
class [[nodiscard]] Query {
public:
    Query(Query&&) noexcept = default;
    Query& operator=(Query&&) = delete;
    ~Query();

    bool prepared() const { return statement_.has_value(); }

    /// Calls `visit(const Row&) -> Result<void>` for each row, until one call fails.
    template <class Visit>
    Result<void> for_each(Visit visit) {
        while (true) {
            TRY_ASSIGN(const auto row, next_row());
            if (!row) {
                return {};
            }
            TRY(visit(*row));
        }
    }

    template <class T>
    Result<std::vector<T>> all(RowReader<T> read_row = read_single<T>) {
        std::vector<T> records;
        TRY(for_each([&](const Row& row) -> Result<void> {
            TRY_ASSIGN(records.emplace_back(), read_row(row));
            return {};
        }));
        return records;
    }

    /// The first row, if there is one.
    template <class T>
    Result<std::optional<T>> first(RowReader<T> read_row = read_single<T>) {
        TRY_ASSIGN(const auto row, next_row());
        std::optional<T> record;
        if (row) {
            TRY_ASSIGN(record, read_row(*row));
        }
        return record;
    }

    /// The first row, which must exist.
    template <class T>
    Result<T> one(RowReader<T> read_row = read_single<T>) {
        TRY_ASSIGN(auto record, first(read_row));
        if (!record) {
            return fail("query returned no rows");
        }
        return *std::move(record);
    }

private:
    friend class Connection;
    using Statement = std::shared_ptr<sqlite3_stmt>;

    explicit Query(Result<Statement> statement) : statement_(std::move(statement)) {}

    void bind(int index, std::string_view text);
    void bind(int index, std::int64_t number);
    void bind(int index, std::unsigned_integral auto number) { bind(index, static_cast<std::int64_t>(number)); }
    void check_binding(int code);

    Result<std::optional<Row>> next_row();

    Result<Statement> statement_;
};

class Connection;

/// Rolls back when it goes without having been committed.
class [[nodiscard]] Transaction {
public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    Result<void> commit();

private:
    friend class Connection;

    Transaction(Connection& db, std::string commit_sql, std::string rollback_sql)
        : db_(&db), commit_sql_(std::move(commit_sql)), rollback_sql_(std::move(rollback_sql)) {}

    Connection* db_;
    std::string commit_sql_;
    std::string rollback_sql_;
};

/// One SQLite connection, used by one thread at a time. Statements are prepared once and kept.
class Connection {
public:
    enum class Access { read_only, read_write };

    static Result<Connection> open(const fs::path& path, Access access);

    /// Binds the arguments to ?1, ?2 and so on. Their number must be the statement's.
    template <class... Arguments>
    Query query(std::string_view sql, const Arguments&... arguments) {
        Query query(prepare(sql, sizeof...(arguments)));
        [[maybe_unused]] int index = 0;
        (query.bind(++index, arguments), ...);
        return query;
    }

    template <class... Arguments>
    Result<void> execute(std::string_view sql, const Arguments&... arguments) {
        return query(sql, arguments...).for_each([](const Row& /*row*/) { return Result<void>(); });
    }

    /// Runs any number of statements without parameters.
    Result<void> execute_batch(const std::string& sql);

    /// How many rows the last statement inserted, changed or deleted.
    std::uint64_t changes() const;

    /// Takes the write lock at once. A transaction that only took it at its first write would fail
    /// without waiting whenever another connection had written since its first read.
    Result<Transaction> begin();

    /// A transaction that can nest within another.
    Result<Transaction> savepoint(std::string_view name);

private:
    struct Close {
        void operator()(sqlite3* handle) const;
    };

    explicit Connection(sqlite3* handle) : handle_(handle) {}

    Result<Query::Statement> prepare(std::string_view sql, int parameter_count);

    std::unique_ptr<sqlite3, Close> handle_;
    std::map<std::string, Query::Statement, std::less<>> statements_;
};

}  // namespace copperleaf
