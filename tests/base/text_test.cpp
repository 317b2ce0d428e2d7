#include "base/text.hpp"

#include "base/digest.hpp"
#include "base/uuid.hpp"
#include "support/results.hpp"

namespace copperleaf::test {
namespace {

using namespace std::string_literals;

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim("\u3000\u00A0\t 继续 a\r\n\u2028\u0085"), "继续 a");
    EXPECT_EQ(trim("\u200Bx\uFEFF"), "\u200Bx\uFEFF");
    EXPECT_EQ(trim(" \u3000"), "");
    EXPECT_EQ(trim("\x80 \xA0"), "\x80 \xA0");
}

TEST(Text, CountsAndCutsWholeCharacters) {
    const auto text = "你好\0😀!"s;
    EXPECT_EQ(count_chars(text), 5U);
    EXPECT_EQ(truncate_chars(text, 0), "");
    EXPECT_EQ(truncate_chars(text, 2), "你好");
    EXPECT_EQ(truncate_chars(text, 99), text);
    EXPECT_EQ(skip_chars(text, 3), "😀!");
}

TEST(Text, EndsEachBeginningWithAWholeCharacterThatIsNoSpace) {
    EXPECT_THAT(beginnings("\u3000你 😀\r\n!", 9), testing::ElementsAre("你", "你 😀", "你 😀\r\n!"));
    EXPECT_THAT(beginnings("你 😀\r\n!", 2), testing::ElementsAre("你", "你 😀"));
    EXPECT_THAT(beginnings(" \n", 9), testing::IsEmpty());
}

TEST(Text, ReplacesInvalidSequences) {
    EXPECT_EQ(to_valid_utf8("a\xFF好\xE4\xBD"), "a\uFFFD好\uFFFD");
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
}

TEST(Text, KeepsALoneCarriageReturn) {
    EXPECT_EQ(normalize_newlines("a\r\nb\rc\r\r\n"), "a\nb\rc\r\n");
}

TEST(Digest, JoinsPartsWithOneZeroByte) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(fingerprint_of({"a", "b"}), sha256_hex("a\0b"s));
    EXPECT_EQ(fingerprint_of({"", "b"}), sha256_hex("\0b"s));
    const std::string_view growing[] = {"", "b", "b c"};
    EXPECT_THAT(
        fingerprints_of_growing("a", growing),
        testing::ElementsAre(fingerprint_of({"a", ""}), fingerprint_of({"a", "b"}), fingerprint_of({"a", "b c"})));
}

TEST(Uuid, ReadsFourFormsAndNoOthers) {
    const auto uuid = "3f2b8c1e-5d47-4a09-9b6e-0c1d2e3f4a5b"s;
    const auto bare = "3F2B8C1E5D474A099B6E0C1D2E3F4A5B"s;
    for (const auto& form : {uuid, bare, "{" + uuid + "}", "URN:UUID:" + uuid}) {
        EXPECT_EQ(normalize_uuid(form), uuid) << form;
    }
    for (const auto& form :
         {""s, "{"s, uuid + " ", "{" + bare + "}", "urn:uuid:" + bare, "----" + bare, "g" + uuid.substr(1)}) {
        EXPECT_EQ(normalize_uuid(form), std::nullopt) << form;
    }
}

TEST(Uuid, IsRandomAndOfVersionFour) {
    EXPECT_THAT(random_uuid(),
                testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_NE(random_uuid(), random_uuid());
}

}  // namespace
}  // namespace copperleaf::test
