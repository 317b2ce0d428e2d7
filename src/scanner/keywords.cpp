#include "scanner/keywords.hpp"

#include <set>

#include "config/normalize.hpp"
#include "scanner/keyword_matcher.hpp"
#include "store/exclusions.hpp"

namespace copperleaf {
namespace {

Result<std::set<std::string>> find_undecided_matches(Connection& db, const KeywordMatcher& matcher) {
    constexpr auto select_decision = "SELECT decision FROM fingerprints WHERE fingerprint=?1";
    std::set<std::string> fingerprints;
    // Matching costs less than looking a decision up, so that comes second.
    TRY(db.query("SELECT fingerprint,content FROM prompts").for_each([&](const Row& row) -> Result<void> {
        std::string fingerprint;
        std::string content;
        TRY(row.read(fingerprint, content));
        if (matcher.matches(content)) {
            TRY_ASSIGN(const auto decision, db.query(select_decision, fingerprint).one<std::string>());
            if (decision.empty()) {
                fingerprints.insert(std::move(fingerprint));
            }
        }
        return {};
    }));
    return fingerprints;
}

}  // namespace

Result<std::uint64_t> apply_keyword_exclusions(Connection& db, const std::vector<std::string>& keywords, Time now) {
    constexpr auto exclude =
        "UPDATE fingerprints SET excluded=1,decision='keyword',updated_at=?1 WHERE fingerprint=?2 AND decision=''";
    const auto patterns = normalize_keywords(keywords);
    if (patterns.empty()) {
        return 0;
    }
    TRY_ASSIGN(const auto fingerprints, find_undecided_matches(db, KeywordMatcher(patterns)));
    if (fingerprints.empty()) {
        return 0;
    }

    TRY_ASSIGN(auto transaction, db.begin());
    for (const auto& fingerprint : fingerprints) {
        TRY(db.execute(exclude, now_rfc3339(now), fingerprint));
    }
    TRY(mark_private_sessions(db));
    TRY(transaction.commit());
    return fingerprints.size();
}

}  // namespace copperleaf
