// The input is one line of a session file. Every way of reading it must come to the same.

#include "base/text.hpp"
#include "scanner/recognition.hpp"
#include "target.hpp"

namespace copperleaf::fuzz {
namespace {

SessionLine line_of(std::string_view bytes) {
    SessionLine line;
    REQUIRE(line.append(bytes));
    return line;
}

/// All that a scan takes from the line.
json::value outcome(const SessionLine& line) {
    const auto record = parse_session_record(line);
    if (!record) {
        return "refused";
    }
    const auto prompt = recognise_prompt(*record, line, {.session_id = "session", .cwd = "/project"}, earliest_time);
    if (!prompt) {
        return "text refused";
    }
    if (const auto& found = *prompt) {
        REQUIRE(is_valid_utf8(found->content) && !is_blank(found->content));
        return json::array{found->id, found->content, found->source, now_rfc3339(found->time)};
    }
    const auto& payload = record->payload;
    return json::array{static_cast<int>(record->kind),
                       payload.id,
                       payload.cwd,
                       payload.title,
                       payload.source.text,
                       payload.source.names_subagent,
                       payload.thread_source,
                       to_json(payload.agent_path)};
}

}  // namespace

void check(std::string_view input) {
    const auto line = line_of(input);
    if (is_plainly_other(input)) {
        REQUIRE(read_record_kind(line) == RecordKind::other);
    }

    // After this much white space the line goes through a file, and one of its pieces ends within the input.
    const auto cut = choices_for(input)() % (input.size() + 1) % LineReader::buffer_bytes;
    const std::string padding(SessionLine::max_bytes_in_memory + LineReader::buffer_bytes - cut, ' ');
    const auto long_line = line_of(padding + std::string(input));
    REQUIRE(!long_line.in_memory());
    REQUIRE(outcome(long_line) == outcome(line));
}

}  // namespace copperleaf::fuzz
