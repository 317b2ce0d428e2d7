#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace copperleaf {

/// Finds any of many keywords in one pass over a text (Aho-Corasick). The letters A to Z match in
/// either case; every other byte matches only itself.
class KeywordMatcher {
public:
    /// No keyword may be empty.
    explicit KeywordMatcher(std::span<const std::string> keywords);

    bool matches(std::string_view text) const;

private:
    using StateId = std::uint32_t;
    static constexpr StateId start = 0;

    /// The start of one keyword or more. Edges are listed, not tabled: the longest keyword list has
    /// some 100,000 states, nearly all with a single edge.
    struct State {
        std::string edge_bytes;
        std::vector<StateId> edge_targets;
        StateId fallback = start;  ///< the longest proper suffix that is a state too
        bool holds_keyword = false;
    };

    void insert(std::string_view keyword);
    void link_fallbacks();
    StateId advance(StateId from, char byte) const;

    std::vector<State> states_;
    std::bitset<256> first_bytes_;  ///< most of a text begins no keyword, and is passed over by these
};

}  // namespace copperleaf
