#include "scanner_json/record.hpp"

#include "support/results.hpp"

namespace copperleaf::test {
namespace {

/// The line as the reader holds it in memory, and padded so that it goes to a temporary file.
std::array<SessionLine, 2> both_forms(const std::string& text) {
    std::array<SessionLine, 2> lines;
    must(lines[0].append(text + '\n'));
    must(lines[1].append(text));
    must(lines[1].append(repeat(" ", SessionLine::max_bytes_in_memory) + '\n'));
    return lines;
}

TEST(LineReader, SplitsLinesOfAnyLengthAndStopsAtItsEnd) {
    const auto long_line = repeat("x", 200'000) + '\n';
    auto file = must(File::anonymous());
    must(file.write_all("skipped\na\n" + long_line + "unfinished\n"));
    LineReader reader(file, 8, must(file.status()).size - 1);

    EXPECT_EQ(must(reader.next_session_line()).in_memory(), "a\n");

    const auto second = must(reader.next_session_line());
    EXPECT_TRUE(second.complete());
    EXPECT_EQ(second.in_memory(), std::nullopt);
    std::string read_back;
    for (const auto next_piece = second.pieces(); read_back.size() < second.size();) {
        read_back += must(next_piece());
    }
    EXPECT_EQ(read_back, long_line);

    const auto third = must(reader.next_session_line());
    EXPECT_EQ(third.in_memory(), "unfinished");
    EXPECT_FALSE(third.complete());
    EXPECT_EQ(must(reader.next_session_line()).size(), 0U);
}

TEST(Record, ChecksOnlyTheMembersThatItsKindNeeds) {
    using enum RecordKind;
    constexpr std::optional<RecordKind> refused;
    const auto nested = [](std::size_t depth) {
        return R"({"type":"x","a":)" + repeat("[", depth) + repeat("]", depth) + "}";
    };
    const std::pair<std::string, std::optional<RecordKind>> cases[] = {
        {R"({})", other},
        {"", other},
        {" \t\r", other},
        {R"({"type":"turn_context"})", other},
        {R"({"type":"session_meta","payload":null})", other},
        {R"({"type":"compacted","timestamp":1,"payload":[1],"payload":2})", other},
        {R"({"type":"event_msg","payload":{"type":"item_completed","id":7,"cwd":null,"source":[]}})", other},
        {R"({"type":"response_item","payload":{"type":"reasoning","role":5}})", other},
        {R"({"type":"response_item","payload":{"type":"message","role":"assistant","id":7}})", other},
        {R"({"type":"x","n":123456789012345678901234567890})", other},
        {nested(127), other},
        {R"({"payload":{"id":7,"cwd":"/a"},"type":"turn_context"})", turn_context},
        {R"({"type":"session_meta","payload":{"source":null,"agent_path":null,"role":1}})", session_meta},
        {R"({"payload":{"message":7,"cwd":7,"t\u0079pe":"user_message"},"type":"event_msg","replayed":null})",
         event_prompt},
        {R"({"type":"response_item","payload":{"role":"user","type":"message"}})", response_prompt},

        {"\f", refused},
        {R"(["event_msg"])", refused},
        {R"({"type":"x"} 1)", refused},
        {R"({"type":"x","a":"\ud800"})", refused},
        {R"({"type":"x","a":[{"n":1e-2147483648}]})", refused},
        {nested(128), refused},
        {R"({"type":null})", refused},
        {R"({"type":"x","type":"x"})", refused},
        {R"({"type":"event_msg","payload":"text"})", refused},
        {R"({"type":"event_msg","payload":{"type":"token_count","type":"user_message"}})", refused},
        {R"({"type":"turn_context","payload":{"cwd":null}})", refused},
        {R"({"type":"session_meta","payload":{"source":1}})", refused},
        {R"({"type":"event_msg","replayed":"yes","payload":{"type":"user_message"}})", refused},
        {R"({"type":"event_msg","payload":{"type":"user_message","id":7}})", refused},
        {R"({"type":"event_msg","payload":{"type":"user_message",
             "internal_chat_message_metadata_passthrough":{"content_item_kinds":[1]}}})",
         refused},
    };
    for (const auto& [text, kind] : cases) {
        for (const auto& line : both_forms(text)) {
            const auto record = parse_session_record(line);
            EXPECT_EQ(record ? std::optional(record->kind) : refused, kind) << text;
        }
    }
}

TEST(Record, TakesOnlyTypedPartsOfAMessage) {
    const std::string a = R"({"type":"input_text","text":"a"})";
    const std::string b = R"(["text","b"])";
    const std::string image = R"({"type":"input_image","text":"alt","image_url":"data:"})";
    struct Case {
        std::string content;
        const char* kinds;
        const char* outcome;
    };
    const Case cases[] = {
        {"[" + a + "," + image + ",{}," + b + "]", "null", "a\nb"},
        {"[" + a + "," + b + "]", R"(["user.text","user.image"])", "a\nb"},
        {"[7," + b + "]", R"(["agents_md","user.text"])", "b"},
        {"[" + a + "," + a + "," + b + "]", R"(["user.text","agents_md"])", "(no prompt)"},
        {"[" + a + "]", R"(["user.image"])", "(no prompt)"},
        {"[" + a + "]", "[]", "(no prompt)"},
        {R"("a")", "null", "(refused)"},
        {R"([{"type":"text","text":"a","text":"b"}])", "null", "(refused)"},
    };
    for (const auto& [content, kinds, outcome] : cases) {
        const auto text =
            fmt::format(R"({{"type":"response_item","payload":{{"type":"message","role":"user","content":{},
            "internal_chat_message_metadata_passthrough":{{"content_item_kinds":{}}}}}}})",
                        content, kinds);
        for (const auto& line : both_forms(text)) {
            const auto prompt = extract_prompt_text(line, must(parse_session_record(line)));
            EXPECT_EQ(prompt ? prompt->value_or("(no prompt)") : "(refused)", outcome) << text;
        }
    }
}

}  // namespace
}  // namespace copperleaf::test
