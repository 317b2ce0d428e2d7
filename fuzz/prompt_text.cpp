// The input is the text of a message. The words of its first line also serve as keywords for its last.

#include <algorithm>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "scanner/cleaning.hpp"
#include "scanner/keyword_matcher.hpp"
#include "scanner/recognition.hpp"
#include "target.hpp"

namespace copperleaf::fuzz {
namespace {

constexpr std::string_view closing_tag = "</in-app-browser-context>";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Builds a message with one whole block in front, to which the cleaning is then applied.
std::string with_browser_context(std::string_view page, std::string_view request) {
    return fmt::format("{}>{}{}\n## My request:\n{}", browser_context_tag, page, closing_tag, request);
}

/// Cleaning only ever cuts off the front, and then the whole block.
void check_cleaning(std::string_view text) {
    const auto start = find_browser_context_start(text);
    const auto request = strip_browser_context(text);
    // With no block the text must come back untouched. With a block, the cleaning may also refuse,
    // and then nothing more is checked here.
    if (!start) {
        REQUIRE(request == text);
    } else if (request) {
        REQUIRE(text.substr(*start).starts_with(browser_context_tag));
        REQUIRE(text.ends_with(*request) && is_valid_utf8(*request));
        // What was cut off after the start must hold the closing tag. For 100 bytes with the start
        // at 10 and a request of 30, that is the 60 bytes from 10 on.
        REQUIRE(contains(text.substr(*start, text.size() - request->size() - *start), closing_tag));
    }
    REQUIRE(strip_browser_context(with_browser_context("page", text)) == text);
    // A page that holds the closing tag itself would end the block early, so such texts are left
    // out.
    REQUIRE(contains(text, closing_tag) || strip_browser_context(with_browser_context(text, "typed")) == "typed");
}

void check_spacing_is_ignored(const std::string& text) {
    // The ideographic space takes several bytes in UTF-8, so trimming only ASCII white space would
    // fail here.
    const auto spaced = "\u3000\r\n" + text + " \n";
    REQUIRE(is_injected_context(spaced) == is_injected_context(text));
    REQUIRE(prompt_fingerprint("/project", spaced) == prompt_fingerprint("/project", text));
}

/// The automaton against a plain search.
void check_keywords(std::string_view text) {
    // In a text of one line, the first line is also the last, so its words are sought in itself.
    const auto lines = split(text, '\n');
    const auto words = split(lines.front(), ' ');
    std::vector<std::string> keywords(words.begin(), words.end());
    // Two spaces in a row yield an empty word, which the plain search would find in any text.
    std::erase(keywords, "");
    const auto folded = ascii_lower(lines.back());
    const auto occurs = [&folded](const std::string& keyword) { return contains(folded, ascii_lower(keyword)); };
    REQUIRE(KeywordMatcher(keywords).matches(lines.back()) == std::ranges::any_of(keywords, occurs));
}

}  // namespace

void check(std::string_view input) {
    const auto text = to_valid_utf8(input);
    REQUIRE(is_valid_utf8(text) && is_valid_utf8(preview_of(text)));
    check_cleaning(text);
    check_spacing_is_ignored(text);
    check_keywords(text);
}

}  // namespace copperleaf::fuzz
