#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/time.hpp"
#include "store/sqlite.hpp"

// A project is named by its resolved path, which is hashed into the names of its prompts. When the
// folder is moved and a link is left, the same lines get other names. So the archive remembers which
// paths have led to one folder: from them and a text, the former names can be made again, even after
// the rows that bore them were pruned. A link that now leads to another folder that is there moved
// nothing, and joins no two folders.

namespace copperleaf {

/// Remembers that a session's working folder led to `project`, if that is another path.
Result<void> note_project_path(Connection& db, std::string_view cwd, const std::string& project);

/// The same for the path of each stored prompt, which no session need name: the folder may have been moved
/// there, and then on.
Result<void> note_paths_of_stored_prompts(Connection& db);

/// Parts the paths of two folders that are both there now, which a link that was pointed from one to the
/// other had joined.
Result<void> part_folders_that_are_there(Connection& db);

/// Where each link that sessions' folders lead through has led, as scans found it. It is kept for the last link
/// on the way, so that one history serves every folder under it. Until a scan has seen a link, what was typed
/// through it belongs where the first scan to see it finds it leading, however new the link is. After that, a
/// line typed between the last scan that saw the link and the link's next change was typed where no scan
/// looked: it belongs to no folder.
class LinkHistory {
public:
    explicit LinkHistory(Connection& db) : db_(db) {}

    /// Remembers where the link on the way to a session's working folder leads now, if there is one.
    Result<void> note(const std::string& written, Time now);

    /// The folder that a line of `time` was typed in, of a session in `written`, which leads to `resolved` now.
    Result<std::string> place_at(const std::string& written, const std::string& resolved, Time time);

    /// The version before this one kept a history for each folder that a session named, and took the time of a
    /// link that its first scan found for the start of what that scan saw, so that it left out what had been
    /// typed through the link before. Moves each history to its link, dated from the start, and forgets those
    /// that say no more than none. Whether any first sight was dated later: what it left out must then be read
    /// again.
    Result<bool> take_histories_to_their_links();

private:
    /// An empty `folder` stands for a time when the link led where no scan saw.
    struct Target {
        std::int64_t since_ms = 0;
        std::string folder;
    };

    /// `seen_ms` is when a scan last found the link leading to the latest target, and `made_ns` and
    /// `carried_ns` the times of the link then. An earlier version's archive may say none of them.
    struct History {
        std::vector<Target> targets;
        std::optional<std::int64_t> seen_ms;
        std::optional<std::int64_t> made_ns;
        std::optional<std::int64_t> carried_ns;
    };

    /// The last link on the way, if any, and what follows it.
    struct Way {
        std::string link;
        std::string rest;
    };

    const std::optional<Way>& way_of(const std::string& written);
    Result<History*> history_of(const std::string& link);
    /// For a link that no scan has seen, what a scan saw of a link further up its way.
    Result<History> inherited(const std::string& link);
    /// Adds where the link has led since the last scan that saw it, if it was pointed elsewhere or made again since.
    /// Whether it was.
    bool follow(History& history, const std::string& folder, const LinkTimes& times, std::int64_t now_ms);
    Result<void> save(const std::string& link, const History& history);
    bool is_there(const std::string& folder);

    Connection& db_;
    std::map<std::string, std::optional<Way>, std::less<>> ways_;
    std::map<std::string, History, std::less<>> histories_;
    std::map<std::string, bool, std::less<>> there_;
    std::set<std::string, std::less<>> seen_;  // the links that this scan has looked at
};

/// Earlier versions kept no history of links. Every path that they stored prompts under, or took for
/// one of a folder that moved, counts as a folder of its own for as long as its lines go back, which needs
/// no history, unless it was joined with another folder that is still there: then it was a link that led there.
Result<void> take_moves_as_known(Connection& db);

/// Whether the two are different paths of one project.
Result<bool> is_other_path_of(Connection& db, std::string_view project, const std::string& path);

/// The other paths that the project has gone by. Usually none.
Result<std::vector<std::string>> other_paths_of(Connection& db, std::string_view project);

/// Every path for which `other_paths_of` has any.
Result<std::vector<std::string>> projects_with_other_paths(Connection& db);

}  // namespace copperleaf
