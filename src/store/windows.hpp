#pragma once

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.hpp"
#include "config/app_config.hpp"
#include "store/sqlite.hpp"

// A rule's window starts its look-back before the moment the rule was first saved with that
// look-back. The start, its *cutoff*, then stays: a window grows and never slides.

namespace copperleaf {

enum class TrackingKind { conversation, project };

std::string_view to_string(TrackingKind kind);

struct RuleKey {
    TrackingKind kind;
    std::string key;  ///< the normalised project path, or the session id

    auto operator<=>(const RuleKey&) const = default;  // NOLINT(modernize-use-nullptr): a false alarm
};

/// A project or a conversation of the configuration.
struct TrackingRule {
    RuleKey id;
    std::string name;
    Lookback lookback;
};

/// In the configuration's order, projects first.
std::vector<TrackingRule> enabled_rules(const AppConfig& config);

/// The enabled rules. Two with the same key merge into the one that looks back further.
std::map<RuleKey, Lookback> collection_rules(const AppConfig& config);

/// Where a window would start if its rule were saved now.
Time rule_cutoff(Lookback lookback, Time now);

using WindowCutoffs = std::map<RuleKey, Time>;

Result<WindowCutoffs> window_cutoffs(Connection& db, const AppConfig& config, Time now);

/// From when on a session's prompts are tracked, through its project or by itself. None if never.
std::optional<Time> earliest_cutoff(const WindowCutoffs& cutoffs, const std::string& project,
                                    const std::string& session_id);

json::value scope_json(const WindowCutoffs& cutoffs);

/// Starts a window for each new or changed rule, and forgets those of rules that are gone.
Result<void> save_collection_windows(Connection& db, const AppConfig& config, Time now);

}  // namespace copperleaf
