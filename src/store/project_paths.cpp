#include "store/project_paths.hpp"

#include <algorithm>
#include <set>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "config/normalize.hpp"
#include "store/meta.hpp"

namespace copperleaf {
namespace {

/// With a path after it, the key of the meta entry that lists the other paths.
constexpr std::string_view key_prefix = "project_paths:";

/// With a path after it, the key of the meta entry that lists where the path has led.
constexpr std::string_view link_key_prefix = "link_targets:";

std::string key_of(std::string_view project) {
    return fmt::format("{}{}", key_prefix, project);
}

std::string link_key_of(std::string_view written) {
    return fmt::format("{}{}", link_key_prefix, written);
}

/// A folder and what follows a link to it, "/web" or "/../web", as the system reads the two.
std::string joined(const std::string& folder, std::string_view rest) {
    auto path =
        folder.ends_with('/') ? folder + std::string(rest.substr(rest.empty() ? 0 : 1)) : folder + std::string(rest);
    return rest.find("/..") == std::string_view::npos ? path : normalize_path(path);
}

/// When a link that a scan saw at `seen_ms` was made again, as found at `now_ms`: by the system's time of its making,
/// or else by the time that it carries, which a copy or a restore may have set to any, if either lies between the
/// two scans. A file system may keep them as coarse as two seconds, so that they lag the first. Else at `now_ms`.
std::int64_t made_again_at(const LinkTimes& times, std::int64_t seen_ms, std::int64_t now_ms) {
    constexpr std::int64_t coarse_ms = 2000;
    for (const auto time : {times.made, times.carried}) {
        const auto ms = absl::ToUnixMillis(time);
        if (ms > seen_ms && ms <= now_ms) {
            return ms;
        }
        if (ms > seen_ms - coarse_ms && ms <= seen_ms) {
            return std::min(ms + coarse_ms, now_ms);
        }
    }
    return now_ms;
}

/// Whether a folder is at the path itself now, rather than a link to one, or nothing.
bool is_folder_there(const std::string& path) {
    const auto resolved = canonical_path_text(path);
    return resolved && normalize_spelling(*resolved) == path;
}

/// A folder has moved only from a place that is gone. So of the paths that have led to it, another folder
/// that is there is none: only a link was pointed elsewhere, and the prompts typed there stay its own.
std::vector<std::string> former_paths(const std::string& path, std::vector<std::string> others) {
    if (is_folder_there(path)) {
        std::erase_if(others, is_folder_there);
    }
    return others;
}

Result<void> write_other_paths(Connection& db, const std::string& path, const std::vector<std::string>& others) {
    return meta_set(db, key_of(path), json::serialize(to_json(others)));
}

/// Each of the two may have gone by others already, and all of them now belong together.
Result<void> join_paths(Connection& db, const std::string& first, const std::string& second) {
    TRY_ASSIGN(auto transaction, db.begin());
    std::set<std::string> paths{first, second};
    for (const auto& path : {first, second}) {
        TRY_ASSIGN(const auto known, other_paths_of(db, path));
        paths.insert(known.begin(), known.end());
    }
    for (const auto& path : paths) {
        std::vector<std::string> others(paths.begin(), paths.end());
        std::erase(others, path);
        TRY(write_other_paths(db, path, former_paths(path, std::move(others))));
    }
    return transaction.commit();
}

}  // namespace

Result<void> note_project_path(Connection& db, std::string_view cwd, const std::string& project) {
    const auto written = normalize_spelling(cwd);
    if (written == project) {
        return {};
    }
    TRY_ASSIGN(const bool known, is_other_path_of(db, project, written));
    return known ? Result<void>() : join_paths(db, written, project);
}

Result<void> note_paths_of_stored_prompts(Connection& db) {
    TRY_ASSIGN(const auto paths, db.query("SELECT DISTINCT project FROM prompts").all<std::string>());
    for (const auto& path : paths) {
        TRY(note_project_path(db, path, normalize_path(path)));
    }
    return {};
}

Result<void> part_folders_that_are_there(Connection& db) {
    TRY_ASSIGN(const auto projects, projects_with_other_paths(db));
    for (const auto& project : projects) {
        TRY_ASSIGN(const auto others, other_paths_of(db, project));
        auto former = former_paths(project, others);
        if (former.size() != others.size()) {
            TRY(write_other_paths(db, project, former));
        }
    }
    return {};
}

const std::optional<LinkHistory::Way>& LinkHistory::way_of(const std::string& written) {
    if (const auto known = ways_.find(written); known != ways_.end()) {
        return known->second;
    }
    // The path as the system reads it, without empty parts and ".", but with "..", which follows a link.
    std::string plain;
    if (!written.starts_with('/')) {
        plain = written;
    } else {
        for (const auto part : split(written, '/')) {
            if (!part.empty() && part != ".") {
                plain += fmt::format("/{}", part);
            }
        }
    }
    std::optional<Way> way;
    if (auto link = last_link_on(plain); link && plain.starts_with(*link)) {
        way = Way{*link, plain.substr(link->size())};
    }
    return ways_.emplace(written, std::move(way)).first->second;
}

Result<LinkHistory::History*> LinkHistory::history_of(const std::string& link) {
    if (const auto known = histories_.find(link); known != histories_.end()) {
        return &known->second;
    }
    History history;
    TRY_ASSIGN(const auto listed, meta_get(db_, link_key_of(link)));
    if (listed) {
        TRY_ASSIGN(const auto value, parse_json(*listed));
        if (!value.is_array()) {
            return wrong_json_type(value, "an array");
        }
        for (const auto& element : value.get_array()) {
            auto& target = history.targets.emplace_back();
            TRY(read_members(element,
                             {required_member("since_ms", target.since_ms), required_member("folder", target.folder),
                              optional_member("seen_ms", history.seen_ms), optional_member("made_ns", history.made_ns),
                              optional_member("carried_ns", history.carried_ns)}));
        }
    }
    return &histories_.emplace(link, std::move(history)).first->second;
}

bool LinkHistory::is_there(const std::string& folder) {
    const auto known = there_.find(folder);
    return known != there_.end() ? known->second : there_.emplace(folder, is_folder_there(folder)).first->second;
}

Result<LinkHistory::History> LinkHistory::inherited(const std::string& link) {
    // A link that a scan saw on the way may have led to this one's place, as "cur" to "cur/web".
    for (auto outer = fs::path(link).parent_path(); outer.has_relative_path(); outer = outer.parent_path()) {
        const auto path = path_text(outer);
        if (last_link_on(path) != path) {
            continue;
        }
        TRY_ASSIGN(const auto* found, history_of(path));
        if (found->targets.empty()) {
            continue;
        }
        History history{.targets = found->targets, .seen_ms = found->seen_ms};
        const auto rest = link.substr(path.size());
        for (auto& target : history.targets) {
            if (!target.folder.empty()) {
                target.folder = joined(target.folder, rest);
            }
        }
        return history;
    }
    return History{};
}

Result<void> LinkHistory::note(const std::string& written, Time now) {
    const auto& way = way_of(written);
    if (!way || !seen_.insert(way->link).second) {
        return {};  // no link on the way, or this scan has looked at it already
    }
    const auto leads_to = canonical_path_text(way->link);
    const auto times = latest_link_times(way->link);
    if (!leads_to || !times) {
        return {};  // nothing is typed where a link leads nowhere
    }
    const auto folder = normalize_spelling(*leads_to);
    const auto now_ms = absl::ToUnixMillis(now);
    const auto made_ns = absl::ToUnixNanos(times->made);
    const auto carried_ns = absl::ToUnixNanos(times->carried);
    TRY_ASSIGN(auto* history, history_of(way->link));
    if (history->targets.empty()) {
        TRY_ASSIGN(*history, inherited(way->link));
    }
    if (history->targets.empty()) {
        // Whatever was typed through the link before, however long ago it was made, belongs where it leads now.
        history->targets.push_back({absl::ToUnixMillis(earliest_time), folder});
    } else if (!follow(*history, folder, *times, now_ms) && history->seen_ms >= now_ms && history->made_ns == made_ns) {
        return {};
    }
    history->seen_ms = now_ms;
    history->made_ns = made_ns;
    history->carried_ns = carried_ns;
    return save(way->link, *history);
}

bool LinkHistory::follow(History& history, const std::string& folder, const LinkTimes& times, std::int64_t now_ms) {
    // A link was made again when the system's time of its making, or the time that it carries, is another than a
    // scan saw; an earlier version's archive holds neither.
    auto& targets = history.targets;
    const auto seen = history.seen_ms.value_or(targets.back().since_ms);
    const auto carried_ms = absl::ToUnixMillis(times.carried);
    const bool made_again = history.made_ns ? *history.made_ns != absl::ToUnixNanos(times.made) ||
                                                  history.carried_ns != absl::ToUnixNanos(times.carried)
                                            : carried_ms > seen + 1 && carried_ms <= now_ms;
    if (targets.back().folder == folder && !made_again) {
        return false;
    }
    // It may have led anywhere in between, even if it leads back now, unless the folder that it led to has moved away.
    const auto since = std::max(made_again_at(times, seen, now_ms), targets.back().since_ms + 1);
    if (history.seen_ms && since > seen + 1 && is_there(targets.back().folder)) {
        targets.push_back({seen + 1, ""});
    }
    targets.push_back({since, folder});
    return true;
}

Result<void> LinkHistory::save(const std::string& link, const History& history) {
    json::array list;
    for (const auto& target : history.targets) {
        list.emplace_back(json::object{{"since_ms", target.since_ms}, {"folder", target.folder}});
    }
    if (!list.empty()) {
        auto& latest = list.back().as_object();
        for (const auto& [name, value] : {std::pair{"seen_ms", history.seen_ms},
                                          {"made_ns", history.made_ns},
                                          {"carried_ns", history.carried_ns}}) {
            if (value) {
                latest.emplace(name, *value);
            }
        }
    }
    return meta_set(db_, link_key_of(link), json::serialize(list));
}

Result<std::string> LinkHistory::place_at(const std::string& written, const std::string& resolved, Time time) {
    const auto& way = way_of(written);
    if (!way) {
        return resolved;
    }
    TRY_ASSIGN(const auto* history, history_of(way->link));
    const auto& targets = history->targets;
    if (targets.empty()) {
        return resolved;  // no scan has found where the link leads
    }
    // What was typed before the first scan to see the link belongs where that scan found it leading.
    const auto ms = absl::ToUnixMillis(time);
    const auto later = std::ranges::find_if(targets, [&](const Target& target) { return target.since_ms > ms; });
    const auto& then = later == targets.begin() ? targets.front() : *std::prev(later);
    if (then.folder.empty()) {
        return written;  // typed where no scan saw the link lead, which no project tracks
    }
    const auto folder = joined(then.folder, way->rest);
    // A folder has moved only from a place that is gone.
    return folder == resolved || !is_there(folder) ? resolved : folder;
}

Result<bool> LinkHistory::take_histories_to_their_links() {
    TRY_ASSIGN(const auto paths,
               db_.query("SELECT substr(key,length(?1)+1) FROM meta WHERE instr(key,?1)=1", link_key_prefix)
                   .all<std::string>());
    const auto start = absl::ToUnixMillis(earliest_time);
    std::map<std::string, History> by_link;
    bool later = false;
    for (const auto& path : paths) {
        TRY_ASSIGN(auto* found, history_of(path));
        auto history = std::move(*found);
        histories_.erase(path);
        TRY(db_.execute("DELETE FROM meta WHERE key=?1", link_key_of(path)));
        const auto& way = way_of(path);
        if (history.targets.empty() || !way) {
            continue;  // no link leads there now
        }
        later |= history.targets.front().since_ms > start;
        history.targets.front().since_ms = start;
        // Where the link itself led: the folder less what follows the link, if it ends so.
        for (auto& target : history.targets) {
            if (!target.folder.ends_with(way->rest)) {
                target.folder.clear();
            }
            const bool named = !target.folder.empty();
            target.folder.resize(target.folder.size() - std::min(target.folder.size(), way->rest.size()));
            if (named && target.folder.empty()) {
                target.folder = "/";
            }
        }
        const bool says_more_than_none =
            std::ranges::any_of(history.targets, [&](const Target& target) { return target.folder != way->link; });
        auto& kept = by_link[way->link];
        if (says_more_than_none && history.targets.size() > kept.targets.size()) {
            kept = std::move(history);
        }
    }
    for (const auto& [link, history] : by_link) {
        if (!history.targets.empty()) {
            TRY(save(link, history));
        }
    }
    return later;
}

Result<void> take_moves_as_known(Connection& db) {
    TRY_ASSIGN(auto paths, projects_with_other_paths(db));
    TRY_ASSIGN(const auto stored, db.query("SELECT DISTINCT project FROM prompts").all<std::string>());
    paths.insert(paths.end(), stored.begin(), stored.end());
    for (const auto& path : paths) {
        // A link that was joined with a folder that is still there led to that one, until it was last made,
        // unless it was joined with several and may have led to any of them.
        TRY_ASSIGN(auto others, other_paths_of(db, path));
        const auto now = canonical_path_text(path);
        std::erase_if(others, [&](const std::string& other) {
            return !is_folder_there(other) || (now && normalize_spelling(*now) == other);
        });
        if (others.empty()) {
            continue;
        }
        const auto folder = others.size() == 1 ? others.front() : std::string();
        const json::array seed{json::object{{"since_ms", absl::ToUnixMillis(earliest_time)}, {"folder", folder}}};
        TRY(db.execute("INSERT OR IGNORE INTO meta VALUES (?1, ?2)", link_key_of(path), json::serialize(seed)));
    }
    return {};
}

Result<bool> is_other_path_of(Connection& db, std::string_view project, const std::string& path) {
    TRY_ASSIGN(const auto others, other_paths_of(db, project));
    return std::ranges::count(others, path) > 0;
}

Result<std::vector<std::string>> other_paths_of(Connection& db, std::string_view project) {
    TRY_ASSIGN(const auto listed, meta_get(db, key_of(project)));
    return listed ? parse_json_as<std::vector<std::string>>(*listed) : std::vector<std::string>();
}

Result<std::vector<std::string>> projects_with_other_paths(Connection& db) {
    return db.query("SELECT substr(key,length(?1)+1) FROM meta WHERE instr(key,?1)=1", key_prefix).all<std::string>();
}

}  // namespace copperleaf
