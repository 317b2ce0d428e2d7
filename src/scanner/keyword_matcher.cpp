#include "scanner/keyword_matcher.hpp"

#include <queue>

#include "base/ascii.hpp"

namespace copperleaf {

KeywordMatcher::KeywordMatcher(std::span<const std::string> keywords) : states_(1) {
    for (const auto& keyword : keywords) {
        insert(ascii_lower(keyword));
    }
    link_fallbacks();
}

bool KeywordMatcher::matches(std::string_view text) const {
    StateId state = start;
    for (const char written : text) {
        const char byte = ascii_lower(written);
        if (state == start && !first_bytes_[static_cast<unsigned char>(byte)]) {
            continue;
        }
        state = advance(state, byte);
        if (states_[state].holds_keyword) {
            return true;
        }
    }
    return false;
}

void KeywordMatcher::insert(std::string_view keyword) {
    first_bytes_.set(static_cast<unsigned char>(keyword.front()));
    StateId state = start;
    for (const char byte : keyword) {
        if (!is_one_of(byte, states_[state].edge_bytes)) {
            states_[state].edge_bytes += byte;
            states_[state].edge_targets.push_back(static_cast<StateId>(states_.size()));
            states_.emplace_back();
        }
        state = advance(state, byte);
    }
    states_[state].holds_keyword = true;
}

// Breadth first, since a state's fallback is found through those of shorter states.
void KeywordMatcher::link_fallbacks() {
    for (std::queue<StateId> waiting({start}); !waiting.empty(); waiting.pop()) {
        const auto& parent = states_[waiting.front()];
        for (std::size_t edge = 0; edge < parent.edge_bytes.size(); ++edge) {
            auto& child = states_[parent.edge_targets[edge]];
            child.fallback = waiting.front() == start ? start : advance(parent.fallback, parent.edge_bytes[edge]);
            child.holds_keyword |= states_[child.fallback].holds_keyword;
            waiting.push(parent.edge_targets[edge]);
        }
    }
}

KeywordMatcher::StateId KeywordMatcher::advance(StateId from, char byte) const {
    for (;; from = states_[from].fallback) {
        const auto& state = states_[from];
        if (const auto edge = std::string_view(state.edge_bytes).find(byte); edge != std::string_view::npos) {
            return state.edge_targets[edge];
        }
        if (from == start) {
            return start;
        }
    }
}

}  // namespace copperleaf
