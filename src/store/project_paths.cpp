#include "store/project_paths.hpp"

#include <algorithm>
#include <set>

#include "base/files.hpp"
#include "base/json.hpp"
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

Result<std::vector<LinkHistory::Target>*> LinkHistory::targets_of(const std::string& written) {
    if (const auto known = targets_.find(written); known != targets_.end()) {
        return &known->second;
    }
    auto& targets = targets_[written];
    TRY_ASSIGN(const auto listed, meta_get(db_, link_key_of(written)));
    if (listed) {
        TRY_ASSIGN(const auto value, parse_json(*listed));
        if (!value.is_array()) {
            return wrong_json_type(value, "an array");
        }
        for (const auto& element : value.get_array()) {
            auto& target = targets.emplace_back();
            TRY(read_members(element,
                             {required_member("since_ms", target.since_ms), required_member("folder", target.folder),
                              optional_member("seen_ms", target.seen_ms)}));
        }
    }
    return &targets;
}

bool LinkHistory::is_there(const std::string& folder) {
    const auto known = there_.find(folder);
    return known != there_.end() ? known->second : there_.emplace(folder, is_folder_there(folder)).first->second;
}

Result<void> LinkHistory::note(const std::string& written, const std::string& resolved, Time now) {
    if (const auto seen = seen_.find(written); seen != seen_.end() && seen->second == resolved) {
        return {};  // this scan has looked at the link already
    }
    seen_.insert_or_assign(written, resolved);
    const auto changed = latest_link_change(written);
    if (!changed) {
        return {};  // no link on the way, which could have led elsewhere
    }
    TRY_ASSIGN(auto* targets, targets_of(written));
    const auto now_ms = absl::ToUnixMillis(now);
    if (targets->empty()) {
        // Whatever was typed through the link before, however long ago it was made, belongs where it leads now.
        targets->push_back({absl::ToUnixMillis(earliest_time), resolved, now_ms});
        return save(written, *targets);
    }
    auto& last = targets->back();
    const auto changed_ms = absl::ToUnixMillis(*changed);
    // A link made again since a scan found it may have led anywhere in between, even if it leads back now, unless
    // the folder that it led to has moved away. Only an earlier version's archive doesn't say when a scan saw it.
    const auto unseen_since = last.seen_ms && changed_ms > *last.seen_ms + 1 && is_there(last.folder)
                                  ? std::optional(*last.seen_ms + 1)
                                  : std::nullopt;
    if (last.folder == resolved && !unseen_since) {
        if (last.seen_ms >= now_ms) {
            return {};
        }
        last.seen_ms = now_ms;
        return save(written, *targets);
    }
    const auto since = std::max(changed_ms, last.since_ms + 1);  // kept in order, should the link's time go back
    last.seen_ms.reset();                                        // only the latest sight counts
    if (unseen_since) {
        targets->push_back({*unseen_since, "", std::nullopt});
    }
    targets->push_back({since, resolved, now_ms});
    return save(written, *targets);
}

Result<void> LinkHistory::save(const std::string& written, const std::vector<Target>& targets) {
    json::array list;
    for (const auto& target : targets) {
        json::object entry{{"since_ms", target.since_ms}, {"folder", target.folder}};
        if (target.seen_ms) {
            entry.emplace("seen_ms", *target.seen_ms);
        }
        list.emplace_back(std::move(entry));
    }
    return meta_set(db_, link_key_of(written), json::serialize(list));
}

Result<std::string> LinkHistory::place_at(const std::string& written, const std::string& resolved, Time time) {
    if (written == resolved) {
        return resolved;
    }
    TRY_ASSIGN(const auto* targets, targets_of(written));
    if (targets->empty()) {
        return resolved;  // no scan found a link on the way
    }
    // What was typed before the first scan to see the link belongs where that scan found it leading.
    const auto ms = absl::ToUnixMillis(time);
    const auto later = std::ranges::find_if(*targets, [&](const Target& target) { return target.since_ms > ms; });
    const auto& then = later == targets->begin() ? targets->front() : *std::prev(later);
    if (then.folder.empty()) {
        return written;  // typed where no scan saw the link lead, which no project tracks
    }
    // A folder has moved only from a place that is gone.
    return then.folder == resolved || !is_there(then.folder) ? resolved : then.folder;
}

Result<bool> LinkHistory::date_first_sights_from_the_start() {
    TRY_ASSIGN(const auto paths,
               db_.query("SELECT substr(key,length(?1)+1) FROM meta WHERE instr(key,?1)=1", link_key_prefix)
                   .all<std::string>());
    const auto start = absl::ToUnixMillis(earliest_time);
    bool later = false;
    for (const auto& path : paths) {
        TRY_ASSIGN(auto* targets, targets_of(path));
        if (std::ranges::all_of(*targets, [&](const Target& target) { return target.folder == path; })) {
            targets->clear();
            TRY(db_.execute("DELETE FROM meta WHERE key=?1", link_key_of(path)));
        } else if (targets->front().since_ms > start) {
            targets->front().since_ms = start;
            later = true;
            TRY(save(path, *targets));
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
