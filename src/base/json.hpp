#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "base/result.hpp"

// Strict JSON reading. A record type joins in with one overload of `from_json`, usually a table:
//
//     Result<void> from_json(const json::value& value, Rule& rule) {
//         return read_members(value, {required_member("path", rule.path), optional_member("hours", rule.hours)});
//     }

namespace copperleaf {

namespace json = boost::json;

constexpr std::size_t max_json_depth = 128;

/// Parses exactly one value. Where a key is repeated its last value stands, and the object keeps a
/// mark that makes `read_members` refuse that key.
Result<json::value> parse_json(std::string_view text);

/// Which members to keep of an object, or of each object in an array, and which of theirs in turn.
struct JsonSelection {
    std::string_view name;
    std::vector<JsonSelection> members;
};

/// Gives the next piece of a text, valid until the next call, and an empty piece at the end.
using TextPieces = std::function<Result<std::string_view>()>;

/// Like `parse_json`, but members outside the selection are only checked: they cost no memory,
/// however large they are.
Result<json::value> parse_json_selection(const TextPieces& next_piece, const std::vector<JsonSelection>& selection);

/// The failure for a value that is not what the reader `expected`, such as "a string".
Failure wrong_json_type(const json::value& value, std::string_view expected);

Result<void> from_json(const json::value& value, std::string& text);
Result<void> from_json(const json::value& value, bool& flag);
Result<void> from_json(const json::value& value, double& number);

// An integer is written without fraction or exponent, so 5.0 is none.
Result<void> from_json(const json::value& value, std::int64_t& number);
Result<void> from_json(const json::value& value, std::uint64_t& number);
Result<void> from_json(const json::value& value, std::uint32_t& number);

/// Takes any value, to be judged later. The pointer is valid as long as the parsed document is.
Result<void> from_json(const json::value& value, const json::value*& unread);

template <class T>
Result<void> from_json(const json::value& value, std::vector<T>& list) {
    if (!value.is_array()) {
        return wrong_json_type(value, "an array");
    }
    list.clear();
    for (const auto& element : value.get_array()) {
        TRY(from_json(element, list.emplace_back()));
    }
    return {};
}

/// Null reads as none.
template <class T>
Result<void> from_json(const json::value& value, std::optional<T>& maybe) {
    if (value.is_null()) {
        maybe.reset();
        return {};
    }
    return from_json(value, maybe.emplace());
}

/// One row of a record's table: a member's name and where its value goes.
struct JsonMember {
    std::string_view name;
    bool required;
    std::function<Result<void>(const json::value&)> read;
};

template <class T>
JsonMember required_member(std::string_view name, T& target) {
    return {name, true, [&target](const json::value& value) { return from_json(value, target); }};
}

/// When the member is absent, `target` keeps the value it had.
template <class T>
JsonMember optional_member(std::string_view name, T& target) {
    auto member = required_member(name, target);
    member.required = false;
    return member;
}

/// Reads the listed members of an object, in the order of the list, and ignores all others.
Result<void> read_members(const json::value& value, std::initializer_list<JsonMember> members);

template <class T>
Result<T> parse_json_as(std::string_view text) {
    TRY_ASSIGN(const auto value, parse_json(text));
    T record{};
    TRY(from_json(value, record));
    return record;
}

/// None is written as null.
template <class T>
json::value to_json(const std::optional<T>& maybe) {
    return maybe ? json::value(*maybe) : json::value();
}

template <class T>
json::value to_json(const std::vector<T>& list) {
    json::array array;
    for (const auto& element : list) {
        if constexpr (std::is_same_v<T, std::string>) {
            array.emplace_back(element);
        } else {
            array.push_back(to_json(element));
        }
    }
    return array;
}

}  // namespace copperleaf
