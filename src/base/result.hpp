#pragma once

#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/core.h>

// Declared ahead of its header so that dropping a result unread is a compile error.
namespace tl {
template <class T, class E>
class [[nodiscard]] expected;
}

#include <tl/expected.hpp>

namespace copperleaf {

/// Why an operation failed. The user is shown `message` alone; `cause` keeps the detail beneath it.
struct Error {
    std::string message;
    std::shared_ptr<const Error> cause;
};

template <class T, class E = Error>
using Result = tl::expected<T, E>;

/// Converts to a failed `Result` of any value type.
using Failure = tl::unexpected<Error>;

inline Failure fail(std::string message) {
    return Failure(Error{.message = std::move(message)});
}

template <class First, class... Rest>
Failure fail(fmt::format_string<const First&, const Rest&...> format, const First& first, const Rest&... rest) {
    return fail(fmt::format(format, first, rest...));
}

inline Failure fail(std::error_code code) {
    return fail(code.message());
}

/// The failure that the last system call left in `errno`.
inline Failure fail_with_errno() {
    return fail(std::error_code(errno, std::generic_category()));
}

/// Passes a success on, and wraps `message` around a failure.
template <class T>
Result<T> or_message(Result<T> result, std::string_view message) {
    if (result) {
        return result;
    }
    return Failure(Error{std::string(message), std::make_shared<const Error>(std::move(result).error())});
}

/// Marks a result whose failure changes nothing for the caller.
template <class T, class E>
void ignore_failure(const Result<T, E>& /*result*/) {}

}  // namespace copperleaf

#define COPPERLEAF_JOIN_TOKENS(a, b) a##b
#define COPPERLEAF_JOIN(a, b) COPPERLEAF_JOIN_TOKENS(a, b)

#define COPPERLEAF_TRY(result, ...)                           \
    do {                                                      \
        if (auto result = (__VA_ARGS__); !result) {           \
            return tl::unexpected(std::move(result).error()); \
        }                                                     \
    } while (false)

#define COPPERLEAF_TRY_ASSIGN(result, target, ...)        \
    auto result = (__VA_ARGS__);                          \
    if (!result) {                                        \
        return tl::unexpected(std::move(result).error()); \
    }                                                     \
    target = *std::move(result)

/// Returns the expression's failure from the enclosing function.
#define TRY(...) COPPERLEAF_TRY(COPPERLEAF_JOIN(tried_, __COUNTER__), __VA_ARGS__)

/// Like `TRY`, and assigns the value of a success: `TRY_ASSIGN(auto db, open_database(path));`
#define TRY_ASSIGN(target, ...) COPPERLEAF_TRY_ASSIGN(COPPERLEAF_JOIN(tried_, __COUNTER__), target, __VA_ARGS__)
