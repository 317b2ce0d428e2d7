/*
 * Turns JSON text into a value tree, and reads typed records out of such a tree. `parse` pulls
 * pieces of text and `feed` hands them to Boost's parser in slices; the parser's events reach
 * `ValueBuilder`, which keeps a stack of open containers and moves a finished one into its parent.
 * Members outside a selection are dropped on the way, though the parser still checks their syntax.
 * A key repeated in a kept object leaves a mark there, which `read_members` looks for, so both
 * sides must build it with `repetition_mark`.
 */
#include "base/json.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include <boost/json/basic_parser_impl.hpp>

namespace copperleaf {
namespace {

using Selection = std::vector<JsonSelection>;

/// No document can hold this key itself, since 0xFF never occurs in UTF-8.
std::string repetition_mark(std::string_view key) {
    // An object with `path` twice gets an extra null member, whose key is the byte 0xFF followed
    // by `path`. Code that walks over an object's members will meet it too.
    return "\xFF" + std::string(key);
}

/// Builds a value from the parser's events. Boost's own builder can neither leave members out nor
/// tell that a key was repeated.
class ValueBuilder {
public:
    // Boost's parser requires these four limits of its handler.
    static constexpr std::size_t max_object_size = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t max_array_size = max_object_size;
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    /// A null selection keeps everything.
    explicit ValueBuilder(const Selection* selection) : next_selection_(selection) {}

    // Moves the tree out, so it is to be called once, after the empty piece has been fed.
    json::value release() { return std::move(root_); }

    using Piece = json::string_view;
    using Code = json::error_code;

    bool on_object_begin(Code& /*code*/) { return open(json::object()); }
    bool on_object_end(std::size_t /*size*/, Code& /*code*/) { return close(); }
    bool on_array_begin(Code& /*code*/) { return open(json::array()); }
    bool on_array_end(std::size_t /*size*/, Code& /*code*/) { return close(); }

    // A key or string may arrive in parts, the last of them through `on_key` or `on_string`. All
    // are appended to `text_`, which is complete by the time it is used.
    bool on_key_part(Piece piece, std::size_t /*size*/, Code& /*code*/) { return collect(piece); }
    bool on_key(Piece piece, std::size_t /*size*/, Code& /*code*/) { return collect(piece) && begin_member(); }
    bool on_string_part(Piece piece, std::size_t /*size*/, Code& /*code*/) { return collect(piece); }
    bool on_string(Piece piece, std::size_t /*size*/, Code& /*code*/) { return collect(piece) && add(text_); }

    // A number cut by the end of a slice leaves its first digits here, so that `on_double` can
    // convert the whole of it. Integers come converted, and `add` clears the digits left over.
    bool on_number_part(Piece piece, Code& /*code*/) { return collect(piece); }
    bool on_int64(std::int64_t number, Piece /*piece*/, Code& /*code*/) { return add(number); }
    bool on_uint64(std::uint64_t number, Piece /*piece*/, Code& /*code*/) { return add(number); }
    bool on_double(double number, Piece piece, Code& /*code*/) {
        // Boost's conversion can be off in the last place, enough to move a time by a millisecond.
        collect(piece);
        // Under a skipped member `text_` is empty; the conversion then fails and leaves `number`
        // as it was, which `add` discards anyway.
        std::from_chars(text_.data(), text_.data() + text_.size(), number);
        return add(number);
    }
    bool on_bool(bool flag, Code& /*code*/) { return add(flag); }
    bool on_null(Code& /*code*/) { return add(nullptr); }

    static bool on_document_begin(Code& /*code*/) { return true; }
    static bool on_document_end(Code& /*code*/) { return true; }
    static bool on_comment_part(Piece /*piece*/, Code& /*code*/) { return true; }
    static bool on_comment(Piece /*piece*/, Code& /*code*/) { return true; }

private:
    // A container whose end hasn't come yet. `selection` applies to the members of an object, or
    // passes through an array to the objects in it. `key` names the member being read, and is kept
    // here because nested values reuse `text_`.
    struct OpenContainer {
        json::value value;
        const Selection* selection;
        std::string key;
    };

    bool collect(Piece piece) {
        if (!skipping_) {
            text_.append(piece.data(), piece.size());
        }
        return true;
    }

    // Decides whether the value after this key is kept. With a selection of `a` holding `b`, the
    // key `c` starts skipping, while `a` makes the list with `b` the selection for its value. A
    // selected name with an empty list still keeps a plain value, but an object there loses its
    // members, since only a null selection keeps everything.
    bool begin_member() {
        if (skipping_) {
            return true;
        }
        auto& object = open_.back();
        object.key = std::exchange(text_, {});
        if (object.selection != nullptr) {
            const auto found = std::ranges::find(*object.selection, object.key, &JsonSelection::name);
            skipping_ = found == object.selection->end();
            next_selection_ = skipping_ ? nullptr : &found->members;
        }
        return true;
    }

    bool open(json::value container) {
        if (skipping_) {
            // Nothing is stored for a skipped container; the count alone tells where it ends.
            ++skipped_depth_;
        } else {
            open_.push_back({std::move(container), next_selection_});
        }
        return true;
    }

    bool close() {
        if (skipping_) {
            // Skipping `{"x":[1]}` takes the depth through 1, 2, 1 and 0, and at 0 the skipped
            // member is over.
            skipping_ = --skipped_depth_ > 0;
            return true;
        }
        // The container must leave the stack before `add` runs, because `add` takes the top of the
        // stack for the parent.
        auto finished = std::move(open_.back());
        open_.pop_back();
        next_selection_ = finished.selection;  // for the next element, if this was one
        return add(std::move(finished.value));
    }

    template <class T>
    bool add(T&& source) {
        if (skipping_) {
            // At depth 0 this plain value was the whole skipped member, so the next key is judged
            // afresh. Deeper down, skipping goes on.
            skipping_ = skipped_depth_ > 0;
            return true;
        }
        // Braces would make an array of the value.
        json::value value(std::forward<T>(source));
        // Cleared only now, since `source` may be `text_` itself.
        text_.clear();
        if (open_.empty()) {
            root_ = std::move(value);
        } else if (auto& parent = open_.back(); parent.value.is_array()) {
            parent.value.get_array().push_back(std::move(value));
        } else if (auto& object = parent.value.get_object();
                   !object.insert_or_assign(parent.key, std::move(value)).second) {
            // The assignment above replaced an earlier value, so the key was repeated. A third
            // occurrence finds the mark in place and changes nothing.
            object.emplace(repetition_mark(parent.key), nullptr);
        }
        return true;
    }

    json::value root_;
    // The innermost container comes last. Skipped ones are not on it.
    std::vector<OpenContainer> open_;
    // What the next container to open will be filtered by; null keeps everything.
    const Selection* next_selection_;
    std::string text_;
    bool skipping_ = false;
    // Counts the containers open within the skipped member, and is 0 whenever `skipping_` is
    // false.
    std::size_t skipped_depth_ = 0;
};

using Parser = json::basic_parser<ValueBuilder>;

/// An empty piece ends the text.
Result<void> feed(Parser& parser, std::string_view piece) {
    // Boost 1.81 unescapes into a buffer on the stack, and overruns it when a character or an escape is
    // split and a bufferful of text follows. A slice that can't fill the buffer is safe.
    constexpr std::size_t max_slice = BOOST_JSON_STACK_BUFFER_SIZE / 2;
    // The body below runs once even for an empty piece, which tells the parser that no more
    // follows. That completes a number at the very end, and makes a cut-off document an error.
    const bool more = !piece.empty();
    do {
        const auto slice = piece.substr(0, max_slice);
        json::error_code code;
        // After a complete value the parser stops without an error: of `[1] x` it takes 4
        // characters out of 5. The shortfall is what reveals the extra text.
        if (parser.write_some(more, more ? slice.data() : "", slice.size(), code) < slice.size() && !code) {
            code = json::error::extra_data;
        }
        if (code) {
            return fail(code.message());
        }
        piece.remove_prefix(slice.size());
    } while (!piece.empty());
    return {};
}

Result<json::value> parse(const TextPieces& next_piece, const Selection* selection) {
    json::parse_options options;
    // Counts for skipped members as well, since the parser itself keeps the depth.
    options.max_depth = max_json_depth;
    Parser parser(options, selection);
    while (true) {
        TRY_ASSIGN(const auto piece, next_piece());
        TRY(feed(parser, piece));
        // Checked after feeding, so that the end of the text has been judged before the tree is
        // released.
        if (piece.empty()) {
            return parser.handler().release();
        }
    }
}

template <class Integer>
Result<void> read_integer(const json::value& value, Integer& number) {
    // The value may be stored as signed or unsigned, so both are tried. `in_range` compares
    // without wrapping: -1 is refused for an unsigned target, and 4294967296 for a 32-bit one.
    if (value.is_int64() && std::in_range<Integer>(value.get_int64())) {
        number = static_cast<Integer>(value.get_int64());
    } else if (value.is_uint64() && std::in_range<Integer>(value.get_uint64())) {
        number = static_cast<Integer>(value.get_uint64());
    } else {
        using Limits = std::numeric_limits<Integer>;
        return wrong_json_type(value, fmt::format("an integer from {} to {}", Limits::min(), Limits::max()));
    }
    return {};
}

}  // namespace

Result<json::value> parse_json(std::string_view text) {
    // The first call gives the whole text and leaves `text` empty, so the second call signals the
    // end.
    return parse([&text]() -> Result<std::string_view> { return std::exchange(text, {}); }, nullptr);
}

Result<json::value> parse_json_selection(const TextPieces& next_piece, const Selection& selection) {
    return parse(next_piece, &selection);
}

Failure wrong_json_type(const json::value& value, std::string_view expected) {
    // Boost tells three kinds of number apart; the message calls them all "number".
    const std::string_view found = value.is_number() ? "number" : json::to_string(value.kind());
    return fail("invalid type: {}, expected {}", found, expected);
}

Result<void> from_json(const json::value& value, std::string& text) {
    if (!value.is_string()) {
        return wrong_json_type(value, "a string");
    }
    text = value.get_string();
    return {};
}

Result<void> from_json(const json::value& value, bool& flag) {
    if (!value.is_bool()) {
        return wrong_json_type(value, "a boolean");
    }
    flag = value.get_bool();
    return {};
}

Result<void> from_json(const json::value& value, double& number) {
    if (!value.is_number()) {
        return wrong_json_type(value, "a number");
    }
    // Integers are accepted too, and may be rounded beyond 2^53.
    number = value.to_number<double>();
    return {};
}

Result<void> from_json(const json::value& value, std::int64_t& number) {
    return read_integer(value, number);
}

Result<void> from_json(const json::value& value, std::uint64_t& number) {
    return read_integer(value, number);
}

Result<void> from_json(const json::value& value, std::uint32_t& number) {
    return read_integer(value, number);
}

Result<void> from_json(const json::value& value, const json::value*& unread) {
    // A JSON null gives a pointer to a null value, not a null pointer.
    unread = &value;
    return {};
}

Result<void> read_members(const json::value& value, std::initializer_list<JsonMember> members) {
    if (!value.is_object()) {
        return wrong_json_type(value, "an object");
    }
    const auto& object = value.get_object();
    // Stops at the first failure, by which time earlier targets may already be overwritten.
    for (const auto& member : members) {
        const auto* found = object.if_contains(member.name);
        if (found == nullptr) {
            if (member.required) {
                return fail("missing field `{}`", member.name);
            }
        } else if (object.contains(repetition_mark(member.name))) {
            // Tested before reading, for optional members too. A repeated key that the table
            // doesn't list goes unnoticed.
            return fail("duplicate field `{}`", member.name);
        } else if (const auto read = member.read(*found); !read) {
            // Nested records each put their name in front, as in "`rule`: `path`: invalid type:
            // null, expected a string".
            return fail("`{}`: {}", member.name, read.error().message);
        }
    }
    return {};
}

}  // namespace copperleaf
