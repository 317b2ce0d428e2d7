#pragma once

#include <stdexcept>
#include <string>

#include <gmock/gmock.h>

#include "base/result.hpp"

namespace copperleaf::test {

/// The value of a result that must be a success. A failure ends the test with its message.
template <class T>
T must(Result<T> result) {
    if (!result) {
        throw std::runtime_error("unexpected failure: " + result.error().message);
    }
    if constexpr (!std::is_void_v<T>) {
        return *std::move(result);
    }
}

/// What `error_of` gives for a success.
constexpr auto no_error = "(no error)";

template <class T>
std::string error_of(const Result<T>& result) {
    return result ? no_error : result.error().message;
}

inline std::string repeat(std::string_view text, std::size_t times) {
    std::string repeated;
    for (std::size_t count = 0; count < times; ++count) {
        repeated += text;
    }
    return repeated;
}

}  // namespace copperleaf::test
