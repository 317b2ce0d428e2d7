#include "scanner_json/record.hpp"

#include <algorithm>

namespace copperleaf {

// These three are found by argument-dependent lookup, which an unnamed namespace would prevent.

static Result<void> from_json(const json::value& value, SessionSource& source) {
    if (value.is_string()) {
        source.text = value.get_string();
        source.names_subagent = source.text.find("subagent") != std::string::npos;
    } else if (value.is_object()) {
        source.names_subagent = value.get_object().contains("subagent");
    } else if (!value.is_null()) {
        return wrong_json_type(value, "a session source");
    }
    return {};
}

static Result<void> from_json(const json::value& value, ContentKind& kind) {
    if (!value.is_string()) {
        return wrong_json_type(value, "a content kind");
    }
    if (const auto& text = value.get_string(); text == "user.text") {
        kind = ContentKind::user_text;
    } else {
        kind = text.starts_with("user.") ? ContentKind::user_other : ContentKind::foreign;
    }
    return {};
}

static Result<void> from_json(const json::value& value, MessageMetadata& metadata) {
    return read_members(value, {
                                   optional_member("create_time", metadata.create_time),
                                   optional_member("content_item_kinds", metadata.content_item_kinds),
                               });
}

namespace {

constexpr std::string_view metadata_member = "internal_chat_message_metadata_passthrough";

/// For a line whose kind is known, and which therefore has a payload.
Result<json::value> select_payload(const SessionLine& line, std::vector<JsonSelection> members) {
    TRY_ASSIGN(auto record, parse_json_selection(line.pieces(), {{"payload", std::move(members)}}));
    return std::move(record.at("payload"));
}

Result<void> read_session_meta(const SessionLine& line, Payload& payload) {
    TRY_ASSIGN(const auto value,
               select_payload(
                   line, {{"id"}, {"cwd"}, {"title"}, {"source", {{"subagent"}}}, {"thread_source"}, {"agent_path"}}));
    return read_members(value, {
                                   optional_member("id", payload.id),
                                   optional_member("cwd", payload.cwd),
                                   optional_member("title", payload.title),
                                   optional_member("source", payload.source),
                                   optional_member("thread_source", payload.thread_source),
                                   optional_member("agent_path", payload.agent_path),
                               });
}

Result<void> read_turn_context(const SessionLine& line, Payload& payload) {
    TRY_ASSIGN(const auto value, select_payload(line, {{"cwd"}}));
    return read_members(value, {optional_member("cwd", payload.cwd)});
}

Result<void> read_prompt(const SessionLine& line, Record& record) {
    static const std::vector<JsonSelection> selection{
        {"timestamp"},
        {"replayed"},
        {"payload",
         {{"id"}, {"replayed"}, {"is_replay"}, {metadata_member, {{"create_time"}, {"content_item_kinds"}}}}},
    };
    TRY_ASSIGN(const auto value, parse_json_selection(line.pieces(), selection));
    std::optional<bool> record_replayed;
    std::optional<bool> payload_replayed;
    std::optional<bool> is_replay;
    std::optional<MessageMetadata> metadata;
    TRY(read_members(value,
                     {optional_member("timestamp", record.timestamp), optional_member("replayed", record_replayed)}));
    TRY(read_members(value.at("payload"), {
                                              optional_member("id", record.payload.id),
                                              optional_member("replayed", payload_replayed),
                                              optional_member("is_replay", is_replay),
                                              optional_member(metadata_member, metadata),
                                          }));
    record.replayed = record_replayed.value_or(false) || payload_replayed.value_or(false) || is_replay.value_or(false);
    record.payload.metadata = metadata.value_or(MessageMetadata());
    return {};
}

/// One element of a message's content.
struct Part {
    std::optional<std::string> type;
    std::optional<std::string> text;
};

Result<void> from_json(const json::value& value, Part& part) {
    if (const auto* pair = value.if_array(); pair != nullptr && pair->size() == 2) {
        TRY(copperleaf::from_json(pair->front(), part.type));
        return copperleaf::from_json(pair->back(), part.text);
    }
    return read_members(value, {optional_member("type", part.type), optional_member("text", part.text)});
}

Result<std::optional<std::string>> read_event_text(const SessionLine& line) {
    TRY_ASSIGN(const auto payload, select_payload(line, {{"message"}}));
    std::string message;
    TRY(read_members(payload, {optional_member("message", message)}));
    return message;
}

Result<std::optional<std::string>> read_response_text(const SessionLine& line, const MessageMetadata& metadata) {
    const auto kinds = metadata.content_item_kinds.value_or(std::vector{ContentKind::user_text});
    if (std::ranges::count(kinds, ContentKind::user_text) == 0) {
        return std::nullopt;
    }
    TRY_ASSIGN(const auto payload, select_payload(line, {{"content", {{"type"}, {"text"}}}}));
    std::vector<const json::value*> content;
    TRY(read_members(payload, {required_member("content", content)}));

    // Beside foreign content, only its kind vouches for an element, so the two lists must line up.
    const bool mixed = std::ranges::count(kinds, ContentKind::foreign) > 0;
    std::string text;
    std::string_view separator;
    for (std::size_t index = 0; index < content.size(); ++index) {
        if (mixed && (index >= kinds.size() || kinds[index] != ContentKind::user_text)) {
            continue;
        }
        Part part;
        TRY(from_json(*content[index], part));
        if ((part.type == "text" || part.type == "input_text") && part.text) {
            text.append(std::exchange(separator, "\n")).append(*part.text);
        }
    }
    if (mixed && content.size() != kinds.size()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

Result<Record> parse_session_record(const SessionLine& line) {
    Record record;
    if (line.blank()) {
        return record;
    }
    if (const auto bytes = line.in_memory(); bytes && is_plainly_other(*bytes)) {
        return record;
    }
    TRY_ASSIGN(record.kind, read_record_kind(line));
    switch (record.kind) {
        case RecordKind::session_meta:
            TRY(read_session_meta(line, record.payload));
            break;
        case RecordKind::turn_context:
            TRY(read_turn_context(line, record.payload));
            break;
        case RecordKind::event_prompt:
        case RecordKind::response_prompt:
            TRY(read_prompt(line, record));
            break;
        case RecordKind::other:
            break;
    }
    return record;
}

Result<std::optional<std::string>> extract_prompt_text(const SessionLine& line, const Record& record) {
    return record.kind == RecordKind::event_prompt ? read_event_text(line)
                                                   : read_response_text(line, record.payload.metadata);
}

}  // namespace copperleaf
