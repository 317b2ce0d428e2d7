// The input is a JSON text. Neither where it is cut nor what is selected may change how it is read.

#include "base/json.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "target.hpp"

namespace copperleaf::fuzz {
namespace {

using Selection = std::vector<JsonSelection>;

void select_everything(const json::value& value, Selection& selection) {
    if (const auto* array = value.if_array()) {
        for (const auto& element : *array) {
            select_everything(element, selection);
        }
    } else if (const auto* object = value.if_object()) {
        for (const auto& [key, member] : *object) {
            const auto found = std::ranges::find(selection, std::string_view(key), &JsonSelection::name);
            select_everything(member,
                              (found != selection.end() ? *found : selection.emplace_back(JsonSelection{key})).members);
        }
    }
}

Result<json::value> parse_in_pieces(std::string_view text, std::size_t longest, const Selection& selection) {
    auto choose = choices_for(text);
    std::vector<char> piece;  // of the exact size, so that the sanitizer sees any read beyond it
    return parse_json_selection(
        [&]() -> Result<std::string_view> {
            const auto next = text.substr(0, 1 + choose() % longest);
            text.remove_prefix(next.size());
            piece = std::vector(next.begin(), next.end());
            return std::string_view(piece.data(), piece.size());
        },
        selection);
}

/// Unlike `==`, the text tells the order of keys, and 0.0 from -0.0.
std::string outcome(const Result<json::value>& parsed) {
    return parsed ? json::serialize(*parsed) : "refused";
}

}  // namespace

void check(std::string_view input) {
    const auto whole = parse_json(input);
    Selection everything;
    if (whole) {
        REQUIRE(is_valid_utf8(input));
        select_everything(*whole, everything);
    }
    for (const std::size_t longest : {1U, 8U, 64U}) {
        REQUIRE(outcome(parse_in_pieces(input, longest, everything)) == outcome(whole));
    }
    REQUIRE(parse_in_pieces(input, 64, {}).has_value() == whole.has_value());
}

}  // namespace copperleaf::fuzz
