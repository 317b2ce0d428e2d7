#include "scanner_json/record_kind.hpp"

#include <optional>
#include <string>

#include <simdjson.h>

namespace copperleaf {
namespace {

/// The one rule of classification, over either parser. `Members` reads the record's `type` and its
/// payload's members, and is asked only for those that matter to the kind.
template <class Members>
Result<RecordKind> classify(const Members& members) {
    TRY_ASSIGN(const auto type, members.type());
    if (type != "session_meta" && type != "turn_context" && type != "event_msg" && type != "response_item") {
        return RecordKind::other;
    }
    TRY_ASSIGN(const auto payload, members.payload());
    if (!payload) {
        return RecordKind::other;
    }
    if (type == "session_meta" || type == "turn_context") {
        return type == "session_meta" ? RecordKind::session_meta : RecordKind::turn_context;
    }
    TRY_ASSIGN(const auto payload_type, payload->type());
    if (type == "event_msg") {
        return payload_type == "user_message" ? RecordKind::event_prompt : RecordKind::other;
    }
    if (payload_type != "message") {
        return RecordKind::other;
    }
    TRY_ASSIGN(const auto role, payload->role());
    return role == "user" ? RecordKind::response_prompt : RecordKind::other;
}

/// An object from the streaming parser, which judges every line.
struct CheckedMembers {
    const json::value& object;

    Result<std::string> type() const { return text("type"); }
    Result<std::string> role() const { return text("role"); }

    Result<std::optional<CheckedMembers>> payload() const {
        const json::value* found = nullptr;
        TRY(read_members(object, {optional_member("payload", found)}));
        if (found == nullptr || found->is_null()) {
            return std::nullopt;
        }
        return CheckedMembers{*found};
    }

    Result<std::string> text(std::string_view name) const {
        std::string found;
        TRY(read_members(object, {optional_member(name, found)}));
        return found;
    }
};

/// An object from simdjson. It gives up on whatever isn't one member of the expected type.
struct PlainMembers {
    simdjson::dom::object object;

    Result<std::string_view> type() const { return sole<std::string_view>("type"); }
    Result<std::string_view> role() const { return sole<std::string_view>("role"); }

    Result<std::optional<PlainMembers>> payload() const {
        TRY_ASSIGN(const auto found, sole<simdjson::dom::object>("payload"));
        return PlainMembers{found};
    }

    template <class T>
    Result<T> sole(std::string_view name) const {
        int occurrences = 0;
        for (const auto member : object) {
            occurrences += member.key == name ? 1 : 0;
        }
        T found;
        if (occurrences != 1 || object[name].get(found) != simdjson::SUCCESS) {
            return fail("not plain");
        }
        return found;
    }
};

/// simdjson reads a number such as 1e-9999999999 as 0.0, whereas the streaming parser refuses its exponent.
bool holds_floating_zero(simdjson::dom::element value) {
    bool found = false;
    if (simdjson::dom::object object; value.get(object) == simdjson::SUCCESS) {
        for (const auto member : object) {
            found = found || holds_floating_zero(member.value);
        }
    } else if (simdjson::dom::array array; value.get(array) == simdjson::SUCCESS) {
        for (const auto element : array) {
            found = found || holds_floating_zero(element);
        }
    }
    return found || (value.type() == simdjson::dom::element_type::DOUBLE && value.get_double().value_unsafe() == 0);
}

}  // namespace

Result<RecordKind> read_record_kind(const SessionLine& line) {
    static const std::vector<JsonSelection> selection{{"type"}, {"payload", {{"type"}, {"role"}}}};
    TRY_ASSIGN(const auto value, parse_json_selection(line.pieces(), selection));
    return classify(CheckedMembers{value});
}

bool is_plainly_other(std::string_view line) {
    // Well short of the real limit, so that only the streaming parser rules on deep nesting.
    constexpr std::size_t plain_depth = max_json_depth / 2;
    thread_local simdjson::dom::parser parser;
    thread_local const bool ready = parser.allocate(SessionLine::max_bytes_in_memory, plain_depth) == simdjson::SUCCESS;
    simdjson::dom::element root;
    PlainMembers record;
    return ready && parser.parse(line.data(), line.size()).get(root) == simdjson::SUCCESS &&
           root.get(record.object) == simdjson::SUCCESS && classify(record) == RecordKind::other &&
           !holds_floating_zero(root);
}

}  // namespace copperleaf
