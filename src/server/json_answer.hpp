#pragma once

#include <string_view>

#include "base/json.hpp"
#include "server/http_client.hpp"

namespace copperleaf {

/// What the user is told for each way in which one kind of call can go wrong.
struct CallMessages {
    std::string_view no_answer;
    std::string_view incomplete;
    std::string_view too_large;
    std::string_view invalid;
};

/// The body of an answer that succeeded.
Result<json::value> read_json_answer(const HttpAnswer& answer, const CallMessages& messages);

template <class Record>
Result<Record> read_json_answer_as(const HttpAnswer& answer, const CallMessages& messages) {
    TRY_ASSIGN(const auto value, read_json_answer(answer, messages));
    Record record;
    TRY(or_message(from_json(value, record), messages.invalid));
    return record;
}

}  // namespace copperleaf
