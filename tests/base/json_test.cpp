#include "base/json.hpp"

#include "support/results.hpp"

namespace copperleaf::test {
namespace {

/// Feeds the text a byte at a time, so that every token is split.
Result<json::value> select(std::string_view text, const std::vector<JsonSelection>& selection) {
    const auto next_byte = [&text]() -> Result<std::string_view> {
        const auto piece = text.substr(0, 1);
        text.remove_prefix(piece.size());
        return piece;
    };
    return parse_json_selection(next_byte, selection);
}

TEST(Json, TakesExactlyOneValueOfBoundedDepth) {
    const auto nested = [](std::size_t depth) { return repeat("[", depth) + repeat("]", depth); };
    EXPECT_TRUE(parse_json(" {}\r\n"));
    EXPECT_TRUE(parse_json(nested(128)));
    for (const std::string& text : {nested(129), {}, {"{} x"}, {"{}{}"}, {"{\"a\":1,}"}, {"\"\xFF\""}, {"NaN"}}) {
        EXPECT_FALSE(parse_json(text)) << text;
        EXPECT_FALSE(select(text, {})) << text;
    }
}

TEST(Json, KeepsOnlyTheSelectedMembers) {
    const auto text = R"({"skip":{"a":[1,{"a":2}]},"a":[{"b":"x","c":{"b":1}},{"c":2,"b":{"d":3}},"y"],"e":0.1,"f":1})";
    EXPECT_EQ(must(select(text, {{"a", {{"b"}}}, {"e"}})),
              must(parse_json(R"({"a":[{"b":"x"},{"b":{}},"y"],"e":0.1})")));
}

TEST(Json, ReadsLongStringsWhereverACharacterFalls) {
    const std::pair<const char*, const char*> characters[] = {
        {"长", "长"}, {R"(\u957f)", "长"}, {R"(\ud83d\ude80)", "🚀"}};
    const auto tail = repeat("a", 9000);
    for (const auto& [written, meant] : characters) {
        for (std::size_t length = 4080; length < 4100; ++length) {
            const auto head = repeat("a", length);
            EXPECT_TRUE(must(parse_json_as<std::string>("\"\\t" + head + written + tail + '"')) ==
                        '\t' + head + meant + tail)
                << written << length;
        }
    }
}

TEST(Json, ReadsFractionsExactly) {
    EXPECT_EQ(must(parse_json_as<double>("1798284784.4426537")), 1798284784.4426537);
    EXPECT_EQ(must(select("[1700000000.0004999637603759765625]", {})).at(0), 1700000000.0004999637603759765625);
}

TEST(Json, RefusesMembersThatAreMissingRepeatedOrOfAnotherType) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"n":4294967295,"other":1,"other":2})", no_error},
        {R"({})", "missing field `n`"},
        {R"({"n":1,"n":1})", "duplicate field `n`"},
        {R"({"n":5.0})", "`n`: invalid type"},
        {R"({"n":-1})", "`n`: invalid type"},
        {R"({"n":4294967296})", "`n`: invalid type"},
        {R"({"n":null})", "`n`: invalid type"},
        {R"([1])", "invalid type: array"},
    };
    for (const auto& [text, error] : cases) {
        std::uint32_t number = 0;
        EXPECT_THAT(error_of(read_members(must(parse_json(text)), {required_member("n", number)})),
                    testing::StartsWith(error))
            << text;
    }
}

}  // namespace
}  // namespace copperleaf::test
