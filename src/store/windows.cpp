#include "store/windows.hpp"

#include <algorithm>

#include "config/normalize.hpp"
#include "store/project_paths.hpp"
#include "store/targets.hpp"

namespace copperleaf {
namespace {

constexpr auto select_cutoff =
    "SELECT cutoff_ms FROM collection_windows WHERE target=?1 AND kind=?2 AND rule_key=?3 AND hours=?4";

constexpr auto upsert_window = R"(
    INSERT INTO collection_windows VALUES(?1,?2,?3,?4,?5) ON CONFLICT(target,kind,rule_key)
    DO UPDATE SET hours=excluded.hours,cutoff_ms=excluded.cutoff_ms WHERE hours<>excluded.hours)";

std::string hours_text(Lookback lookback) {
    return lookback ? std::to_string(*lookback) : "all";
}

Lookback wider(Lookback first, Lookback second) {
    return first && second ? std::max(first, second) : std::nullopt;
}

/// The paths that a project may have now, if its folder is no longer at `path`.
Result<std::vector<std::string>> paths_after_move(Connection& db, const std::string& path) {
    const auto resolved = canonical_path_text(path);
    if (!resolved) {
        return other_paths_of(db, path);
    }
    return std::vector{normalize_spelling(*resolved)};
}

/// A project that was moved has a new key and keeps its window, under every target: a new token may yet
/// turn out to be of a known account. This target's windows of rules that are gone are deleted.
Result<void> settle_stored_windows(Connection& db, std::string_view target, TrackingKind kind,
                                   const std::map<RuleKey, Lookback>& rules) {
    constexpr auto select = "SELECT DISTINCT rule_key FROM collection_windows WHERE kind=?1";
    constexpr auto rename = "UPDATE OR IGNORE collection_windows SET rule_key=?3 WHERE kind=?1 AND rule_key=?2";
    constexpr auto forget = "DELETE FROM collection_windows WHERE target=?1 AND kind=?2 AND rule_key=?3";
    TRY_ASSIGN(const auto keys, db.query(select, to_string(kind)).all<std::string>());
    for (const auto& key : keys) {
        if (rules.contains({kind, key})) {
            continue;
        }
        TRY_ASSIGN(const auto paths,
                   kind == TrackingKind::project ? paths_after_move(db, key) : std::vector<std::string>());
        const auto moved = std::ranges::find_if(paths, [&](const std::string& path) {
            return rules.contains({kind, path});
        });
        if (moved != paths.end()) {
            TRY(db.execute(rename, to_string(kind), key, *moved));
        }
        TRY(db.execute(forget, target, to_string(kind), key));
    }
    return {};
}

}  // namespace

std::string_view to_string(TrackingKind kind) {
    return kind == TrackingKind::project ? "project" : "conversation";
}

std::vector<TrackingRule> enabled_rules(const AppConfig& config) {
    std::vector<TrackingRule> rules;
    for (const auto& [path, name, enabled, lookback] : config.projects) {
        if (enabled) {
            rules.push_back({{TrackingKind::project, normalize_path(path)}, name, lookback});
        }
    }
    for (const auto& [session_id, title, enabled, lookback] : config.conversations) {
        if (enabled) {
            rules.push_back({{TrackingKind::conversation, session_id}, title, lookback});
        }
    }
    return rules;
}

std::map<RuleKey, Lookback> collection_rules(const AppConfig& config) {
    std::map<RuleKey, Lookback> rules;
    for (const auto& rule : enabled_rules(config)) {
        auto& merged = rules.try_emplace(rule.id, rule.lookback).first->second;
        merged = wider(merged, rule.lookback);
    }
    return rules;
}

Time rule_cutoff(Lookback lookback, Time now) {
    return lookback ? std::max(now - absl::Hours(std::int64_t{*lookback}), earliest_time) : earliest_time;
}

Result<WindowCutoffs> window_cutoffs(Connection& db, const AppConfig& config, Time now) {
    TRY_ASSIGN(const auto target, collection_target(db, config));
    WindowCutoffs cutoffs;
    for (const auto& [rule, lookback] : collection_rules(config)) {
        TRY_ASSIGN(const auto stored_ms,
                   db.query(select_cutoff, target, to_string(rule.kind), rule.key, hours_text(lookback))
                       .first<std::int64_t>());
        const auto stored = stored_ms ? time_from_epoch_ms(*stored_ms) : now;
        if (!stored) {
            return fail("本机采集起点无效");
        }
        cutoffs.emplace(rule, std::min(rule_cutoff(lookback, now), *stored));
    }
    return cutoffs;
}

std::optional<Time> earliest_cutoff(const WindowCutoffs& cutoffs, const std::string& project,
                                    const std::string& session_id) {
    std::optional<Time> earliest;
    for (const auto& rule :
         {RuleKey{TrackingKind::project, project}, RuleKey{TrackingKind::conversation, session_id}}) {
        if (const auto found = cutoffs.find(rule); found != cutoffs.end()) {
            earliest = std::min(earliest.value_or(found->second), found->second);
        }
    }
    return earliest;
}

json::value scope_json(const WindowCutoffs& cutoffs) {
    json::object projects;
    json::object conversations;
    for (const auto& [rule, cutoff] : cutoffs) {
        (rule.kind == TrackingKind::project ? projects : conversations).emplace(rule.key, format_rfc3339(cutoff, "Z"));
    }
    return json::object{{"projects", std::move(projects)}, {"conversations", std::move(conversations)}};
}

Result<void> save_collection_windows(Connection& db, const AppConfig& config, Time now) {
    const auto rules = collection_rules(config);
    TRY_ASSIGN(auto transaction, db.begin());
    TRY_ASSIGN(const auto target, collection_target(db, config));
    for (const auto kind : {TrackingKind::conversation, TrackingKind::project}) {
        TRY(settle_stored_windows(db, target, kind, rules));
    }
    for (const auto& [rule, lookback] : rules) {
        TRY(db.execute(upsert_window, target, to_string(rule.kind), rule.key, hours_text(lookback),
                       datetime_to_epoch_ms(rule_cutoff(lookback, now))));
    }
    return transaction.commit();
}

}  // namespace copperleaf
