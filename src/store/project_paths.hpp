#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/time.hpp"
#include "store/link_spans.hpp"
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

/// Where each link on the way to sessions' folders has led, as scans found it, kept for the link's own place: the
/// folder that it is in, resolved, and its name. `link_spans.hpp` holds the rule; this reads the disk for it.
class LinkHistory {
public:
    LinkHistory(Connection& db, Time now) : db_(db), now_ms_(absl::ToUnixMillis(now)) {}

    /// Remembers what this scan finds of each link on the way to a session's working folder, as written.
    Result<void> note(const std::string& written);

    /// Notes that this scan has walked the way to every session's folder.
    Result<void> finish();

    /// Whether a scan found a link on the way to a folder that leads through none now.
    Result<bool> had_link_on(const std::string& written);

    /// The folder that a line of `time` was typed in, of a session in `written`, which leads to `resolved` now.
    /// None for a line that no scan can place, which belongs to no project.
    Result<std::optional<std::string>> place_at(const std::string& written, const std::string& resolved, Time time);

private:
    Result<void> load();
    /// The folder that a step to `place` reaches now, noting the link there and those that it leads through, after
    /// `links` others. None where nothing is.
    Result<std::optional<std::string>> step_now(const std::string& place, int links);
    /// The folder that `path` reaches now from `at`, noting the links on the way.
    Result<std::optional<std::string>> walk_now(std::string at, std::string_view path, int links);
    /// A walk along a session's folder as it was when a line was typed: the folder reached then, as scans found it,
    /// where that folder is now, and the folders on the way that have moved since.
    struct Walk {
        std::string then;
        std::string now;
        std::vector<std::pair<std::string, std::string>> moves;
        int links = 0;     // followed by their targets
        int followed = 0;  // the links that it went by, as scans found them or as they lead now; none: as written

        /// A path as it is now, if it lies in a folder that moved.
        std::string moved(const std::string& path) const;
    };
    /// Takes the walk a step further, to `part`, as it was at `ms`. False where no scan saw where a link there led.
    Result<bool> step_then(Walk& walk, std::string_view part, std::int64_t ms);
    /// The same through what a link there led to, as written in it, from the folder that holds it.
    Result<bool> step_through(Walk& walk, const std::string& target, std::int64_t ms);
    const LinkRecord* record_at(const std::string& place) const;
    /// Whether the path leads to another folder than the span's now.
    bool is_other_folder(const std::string& path, const LinkSpan& span);
    /// Where a scan saw a folder at the place, and its identity: at its path, or before the folder that holds it
    /// moved.
    std::optional<std::pair<std::string, std::string>> folder_seen_at(const std::string& place);
    LinkSighting sighting_at(const std::string& place, const std::optional<EntryFacts>& entry,
                             const std::string& folder, const std::string& target);
    /// Adds what this scan finds at `place`, a link, a folder where a link or another folder was, which leads to
    /// `folder`, or nowhere: a link that leads nowhere, or nothing.
    Result<void> see(const std::string& place, const std::optional<EntryFacts>& entry, const std::string& folder,
                     const std::string& target);
    /// Adds a sighting to the record of `place`, which begins, if it is new, with a folder that a scan saw there: what
    /// is found there now, a link, nothing or another folder, stands where that one stood.
    Result<void> add_to(LinkRecord& record, const std::string& place, LinkSighting sighting);
    /// Joins the paths of a folder that a scan saw at `was` and this one finds where the sighting says.
    Result<void> note_moved_folder(const std::string& was, const LinkSighting& sighting);
    /// Takes up a record of the link kept where it was found before the folder that holds it moved here, whether the
    /// link is there now or gone. Where that was.
    std::optional<std::string> adopt_moved_record(const std::string& place, const std::optional<EntryFacts>& entry);
    void remember_folder(const std::string& place, const std::string& id);
    /// The first of the paths that leads to the folder, else where a scan found it, if it is still there.
    std::optional<std::string> find_folder(std::span<const std::string> paths, const std::string& id);
    /// Joins the paths of a folder that moved, once a scan.
    Result<void> note_move(const std::string& from, const std::string& to);
    /// Where a line of `ms` that the release before may have seen was typed, as it saw the way of `written`, where no
    /// record of a link can tell: none where that doesn't tell either, none inside for a line held back.
    std::optional<std::optional<std::string>> as_the_release_before_saw(const std::string& written, std::int64_t ms);
    Result<void> save_folders();
    /// Where the folder of a span is now: where it moved, if it did, and never where another folder is. None for a
    /// folder that is gone: from where a scan last found it, or from its path, where that alone is known.
    Result<std::optional<std::string>> where_now(const std::string& place, const LinkRecord& record,
                                                 const LinkSpan& span, const Walk& walk);

    const std::optional<EntryFacts>& entry_at(const std::string& path);
    const std::optional<std::string>& resolved(const std::string& path);
    const std::optional<std::string>& identity(const std::string& path);

    Connection& db_;
    std::int64_t now_ms_;
    bool loaded_ = false;
    std::map<std::string, LinkRecord, std::less<>> records_;  // by the link's place
    std::map<std::string, LinkRecord, std::less<>> ways_;     // by the path of the last link of a way, as written
    std::set<std::string, std::less<>> noted_;                // the written paths that this scan has looked at
    std::set<std::string, std::less<>> seen_;                 // and the places on their way
    std::map<std::string, std::optional<EntryFacts>, std::less<>> entries_;
    std::map<std::string, std::optional<std::string>, std::less<>> resolved_;
    std::map<std::string, std::optional<std::string>, std::less<>> identities_;
    std::map<std::string, std::optional<std::string>, std::less<>> now_places_;
    std::map<std::string, std::string, std::less<>> folders_;  // where scans found a folder, with its identity
    bool folders_changed_ = false;
    std::optional<std::int64_t> walked_ms_;  // when the last scan before this one walked them
    std::set<std::pair<std::string, std::string>> moves_noted_;
};

/// The version before the last kept a history for each folder that a session named, and took the time of a link
/// that its first scan found for the start of what that scan saw, so that it left out what had been typed through the
/// link before. Moves each history to the link that the folder was written with, dated from the start, and forgets
/// those that say no more than none. Whether any first sight was dated later: what it left out must then be read
/// again.
Result<bool> take_histories_to_their_links(Connection& db);

/// The last version kept each history under the path of the last link that a session's folder was written with,
/// and judged a link by the times of every link on its way. Keeps each under its link's place instead, with what it
/// found of the link forgotten but when it saw it, without the spans that named the link itself, and with its latest
/// making dated by the link itself, as `redate_an_earlier_making` says. Whether a span now begins earlier than that
/// version had it: what it left out must then be read again.
Result<bool> key_link_histories_by_place(Connection& db);

/// The last version kept no record of a link that it found leading nowhere, but a session's cursor keeps the folder
/// that its last scan, at `seen_ms`, found the session's path leading to. Where that was the path as written, nothing
/// on it led anywhere then: a folder was there, or nothing. Each such path that is a link itself now gets, at its
/// place, a record of a first look that found nothing there, unless one is kept there or a prompt is stored under the
/// path: what was typed there before the link was made keeps the path that it was typed in. That is the path in a
/// folder that no link leads to, or in one that a link leads to which that scan saw leading to a folder, and which no
/// making on its way has changed since.
Result<void> note_paths_found_leading_nowhere(Connection& db, std::span<const std::string> paths, std::int64_t seen_ms);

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
