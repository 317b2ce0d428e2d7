#include "store/project_paths.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <span>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "config/normalize.hpp"
#include "store/meta.hpp"

namespace copperleaf {
namespace {

/// With a path after it, the key of the meta entry that lists the other paths.
constexpr std::string_view key_prefix = "project_paths:";

/// The folders that scans found on the way to sessions' folders, with their identities, by their paths.
constexpr std::string_view folders_key = "link_folders";

/// When a scan last walked the ways to every session's folder to the end.
constexpr std::string_view walked_key = "link_walked_ms";

/// With a path after it, the key of the meta entry that lists where the path has led.
constexpr std::string_view link_key_prefix = "link_targets:";

/// With the path of the last link on a session's way after it, as the release before kept it, the key of what that
/// release saw of the whole way, where the record of a link can't say.
constexpr std::string_view way_key_prefix = "link_ways:";

std::string key_of(std::string_view project) {
    return fmt::format("{}{}", key_prefix, project);
}

std::string link_key_of(std::string_view written) {
    return fmt::format("{}{}", link_key_prefix, written);
}

std::string way_key_of(std::string_view link) {
    return fmt::format("{}{}", way_key_prefix, link);
}

/// The parts of a path that the system steps through: all but empty ones and ".".
std::vector<std::string_view> walked_parts(std::string_view path) {
    auto parts = split(path, '/');
    std::erase_if(parts, [](std::string_view part) { return part.empty() || part == "."; });
    return parts;
}

/// As many links as the system follows on one way.
constexpr int max_links = 40;

/// The folder that holds a link, "/" for the root.
std::string folder_holding(const std::string& place) {
    return path_text(fs::path(place).parent_path());
}

/// Every link record that the archive keeps, by the path that it is kept under.
Result<std::map<std::string, LinkRecord, std::less<>>> read_link_records(Connection& db,
                                                                         std::string_view prefix = link_key_prefix) {
    std::map<std::string, LinkRecord, std::less<>> records;
    TRY(db.query("SELECT substr(key,length(?1)+1),value FROM meta WHERE instr(key,?1)=1", prefix)
            .for_each([&](const Row& row) -> Result<void> {
                std::string path;
                std::string text;
                TRY(row.read(path, text));
                TRY_ASSIGN(records[path], parse_link_record(text));
                return {};
            }));
    return records;
}

/// Keeps these link records in place of all others, but those that say nothing.
Result<void> replace_link_records(Connection& db, const std::map<std::string, LinkRecord>& records) {
    TRY(db.execute("DELETE FROM meta WHERE instr(key,?1)=1", link_key_prefix));
    for (const auto& [path, record] : records) {
        if (!record.spans.empty()) {
            TRY(meta_set(db, link_key_of(path), serialize_link_record(record)));
        }
    }
    return {};
}

/// A resolved folder's parent, with the root as empty, as the walk keeps it.
std::string parent_of(const std::string& folder) {
    const auto parent = path_text(fs::path(folder.empty() ? "/" : folder).parent_path());
    return parent == "/" ? "" : parent;
}

/// The path in the folder `to`, if it lies in `from`.
std::string moved_from(const std::string& path, const std::string& from, const std::string& to) {
    const bool inside =
        path == from || (path.starts_with(from) && path.size() > from.size() && path[from.size()] == '/');
    return inside && !from.empty() ? to + path.substr(from.size()) : path;
}

/// The place of a link of that name in the folder, resolved as it is now. None where the folder is gone.
std::optional<std::string> place_in(const std::string& folder, std::string_view name) {
    const auto resolved = canonical_path_text(folder);
    if (!resolved) {
        return std::nullopt;
    }
    return normalize_spelling(fmt::format("{}/{}", *resolved == "/" ? "" : *resolved, name));
}

std::string root_as_empty(const std::string& folder) {
    return folder == "/" ? "" : folder;
}

/// Where a link itself led, of a history kept for a folder `rest` below it: the folder less `rest`, if it ends so.
void keep_where_the_link_led(std::vector<LinkSpan>& spans, std::string_view rest) {
    for (auto& span : spans) {
        if (!span.folder.ends_with(rest)) {
            span.folder.clear();
        }
        const bool named = !span.folder.empty();
        span.folder.resize(span.folder.size() - std::min(span.folder.size(), rest.size()));
        if (named && span.folder.empty()) {
            span.folder.push_back('/');
        }
    }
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
        // What a path went by before stays with it, as the others may not know all of it.
        TRY_ASSIGN(const auto known, other_paths_of(db, path));
        std::set<std::string> others(known.begin(), known.end());
        others.insert(paths.begin(), paths.end());
        others.erase(path);
        TRY(write_other_paths(db, path, former_paths(path, {others.begin(), others.end()})));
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

Result<void> LinkHistory::load() {
    if (loaded_) {
        return {};
    }
    TRY_ASSIGN(records_, read_link_records(db_));
    TRY_ASSIGN(ways_, read_link_records(db_, way_key_prefix));
    TRY_ASSIGN(const auto folders, meta_get(db_, folders_key));
    if (folders) {
        TRY_ASSIGN(const auto value, parse_json(*folders));
        if (!value.is_object()) {
            return wrong_json_type(value, "an object");
        }
        for (const auto& [path, id] : value.get_object()) {
            TRY(from_json(id, folders_[std::string(path)]));
        }
    }
    TRY_ASSIGN(const auto walked, meta_get(db_, walked_key));
    if (walked) {
        TRY_ASSIGN(walked_ms_, parse_json_as<std::int64_t>(*walked));
    }
    loaded_ = true;
    return {};
}

Result<void> LinkHistory::finish() {
    return loaded_ ? meta_set(db_, walked_key, std::to_string(now_ms_)) : Result<void>();
}

const std::optional<EntryFacts>& LinkHistory::entry_at(const std::string& path) {
    const auto known = entries_.find(path);
    return known != entries_.end() ? known->second : entries_.emplace(path, entry_facts(path)).first->second;
}

const std::optional<std::string>& LinkHistory::resolved(const std::string& path) {
    if (const auto known = resolved_.find(path); known != resolved_.end()) {
        return known->second;
    }
    auto text = canonical_path_text(path);
    if (text) {
        *text = normalize_spelling(*text);
    }
    return resolved_.emplace(path, std::move(text)).first->second;
}

const std::optional<std::string>& LinkHistory::identity(const std::string& path) {
    const auto known = identities_.find(path);
    return known != identities_.end() ? known->second : identities_.emplace(path, identity_of(path)).first->second;
}

Result<bool> LinkHistory::had_link_on(const std::string& written) {
    TRY(load());
    for (auto end = written.find('/', 1); !records_.empty(); end = written.find('/', end + 1)) {
        if (records_.contains(std::string_view(written).substr(0, end))) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
    }
    return false;
}

Result<void> LinkHistory::note(const std::string& written) {
    if (!written.starts_with('/') || !noted_.insert(written).second) {
        return {};
    }
    TRY(load());
    TRY(walk_now("", written, 0));
    return save_folders();
}

Result<std::optional<std::string>> LinkHistory::walk_now(std::string at, std::string_view path, int links) {
    for (const auto part : walked_parts(path)) {
        if (part == "..") {
            at = parent_of(at);
            continue;
        }
        TRY_ASSIGN(auto next, step_now(fmt::format("{}/{}", at, part), links));
        if (!next) {
            return std::nullopt;  // nothing is typed where nothing is, nor where a link leads nowhere
        }
        at = *std::move(next);
    }
    return at;
}

void LinkHistory::remember_folder(const std::string& place, const std::string& id) {
    auto& known = folders_[place];
    folders_changed_ |= known != id;
    known = id;
}

Result<void> LinkHistory::save_folders() {
    if (!folders_changed_) {
        return {};
    }
    folders_changed_ = false;
    json::object folders;
    for (const auto& [path, id] : folders_) {
        folders.emplace(path, id);
    }
    return meta_set(db_, folders_key, json::serialize(folders));
}

Result<std::optional<std::string>> LinkHistory::step_now(const std::string& place, int links) {
    const auto& entry = entry_at(place);
    if (!entry) {
        TRY(see(place, std::nullopt, "", ""));  // gone, or never there: a link may be made here later
        return std::nullopt;
    }
    if (!entry->is_link) {
        if (entry->is_folder && records_.contains(place)) {
            TRY(see(place, entry, place, ""));  // a folder where a link was
        } else if (const auto known = entry->is_folder ? folder_seen_at(place) : std::nullopt;
                   known && known->second != entry->id) {
            TRY(see(place, entry, place, ""));  // another folder, where the folder that holds it is or was
        }
        if (entry->is_folder) {
            remember_folder(place, entry->id);
        }
        return place;
    }
    if (links >= max_links) {
        return std::nullopt;
    }
    const auto& leads_to = resolved(place);
    std::error_code unread;
    const auto target = path_text(fs::read_symlink(place, unread));
    TRY(see(place, entry, leads_to.value_or(""), target));
    // The links on the way that it leads are found too, for what was typed through it before a scan saw it.
    TRY(walk_now(target.starts_with('/') ? "" : parent_of(place), target, links + 1));
    return leads_to ? std::optional(root_as_empty(*leads_to)) : std::nullopt;
}

std::optional<std::string> LinkHistory::adopt_moved_record(const std::string& place,
                                                           const std::optional<EntryFacts>& entry) {
    // The same link found elsewhere, or what was found under the same name in the same folder, which has moved here
    // since: a link, or nothing, where a link was.
    const auto& folder_id = identity(folder_holding(place));
    const auto name = last_component(place);
    const auto moved = std::ranges::find_if(records_, [&](const auto& known) {
        const auto& [there, record] = known;
        const auto folder = folder_holding(there);
        const bool folder_moved = resolved(folder) != folder;
        if (there == place || (record.parent_id.empty() && record.link_id.empty())) {
            return false;
        }
        if (folder_id && record.parent_id == *folder_id && last_component(there) == name) {
            return folder_moved;
        }
        if (!entry || !entry->is_link) {
            return false;
        }
        const auto& entry_there = entry_at(there);
        return record.link_id == entry->id && (folder_moved || !entry_there || entry_there->id != entry->id);
    });
    if (moved == records_.end()) {
        return std::nullopt;
    }
    auto gone = moved->first;
    auto& record = records_[place] = std::move(moved->second);
    record.moves.push_back({folder_holding(gone), folder_holding(place)});
    records_.erase(moved);
    return gone;
}

std::optional<std::pair<std::string, std::string>> LinkHistory::folder_seen_at(const std::string& place) {
    if (const auto known = folders_.find(place); known != folders_.end()) {
        return *known;
    }
    // Under the same name in the folder that holds the place, where a scan saw that folder before it moved here.
    const auto& holder_id = identity(folder_holding(place));
    if (!holder_id) {
        return std::nullopt;
    }
    const auto name = last_component(place);
    for (const auto& [path, id] : folders_) {
        if (last_component(path) == name && path != place) {
            const auto holder = folders_.find(folder_holding(path));
            if (holder != folders_.end() && holder->second == *holder_id && !entry_at(path)) {
                return std::pair(path, id);
            }
        }
    }
    return std::nullopt;
}

LinkSighting LinkHistory::sighting_at(const std::string& place, const std::optional<EntryFacts>& entry,
                                      const std::string& folder, const std::string& target) {
    LinkSighting sighting{.folder = folder, .target = target, .folder_id = identity(folder).value_or("")};
    if (entry) {
        const auto way = entry->is_link ? latest_link_times(place) : std::nullopt;
        sighting.link_id = entry->id;
        sighting.made_ns = absl::ToUnixNanos(entry->made);
        sighting.made_is_birth = entry->made_is_birth;
        sighting.carried_ns = absl::ToUnixNanos(entry->carried);
        sighting.way_made_ns = absl::ToUnixNanos(way ? way->made : entry->made);
        sighting.way_carried_ns = absl::ToUnixNanos(way ? way->carried : entry->carried);
    }
    return sighting;
}

Result<void> LinkHistory::see(const std::string& place, const std::optional<EntryFacts>& entry,
                              const std::string& folder, const std::string& target) {
    if (!seen_.insert(place).second) {
        return {};
    }
    const bool is_link = entry && entry->is_link;
    const auto sighting = sighting_at(place, entry, folder, target);
    if (is_link && !sighting.folder_id.empty()) {
        remember_folder(folder, sighting.folder_id);
    }
    if ((is_link || !entry) && !records_.contains(place)) {
        if (const auto gone = adopt_moved_record(place, entry)) {
            TRY(db_.execute("DELETE FROM meta WHERE key=?1", link_key_of(*gone)));
        }
    }
    auto& record = records_[place];
    TRY(add_to(record, place, sighting));
    record.parent_id = identity(folder_holding(place)).value_or("");
    return meta_set(db_, link_key_of(place), serialize_link_record(record));
}

Result<void> LinkHistory::add_to(LinkRecord& record, const std::string& place, LinkSighting sighting) {
    if (record.spans.empty()) {
        if (const auto was = folder_seen_at(place)) {
            const LinkSpan folder_there{absl::ToUnixMillis(earliest_time), was->first, was->second};
            record = record_where_a_folder_was(folder_there, sighting, walked_ms_, now_ms_);
            return was->second == sighting.folder_id ? note_moved_folder(was->first, sighting) : Result<void>();
        }
    }
    if (!record.spans.empty()) {
        const auto& latest = record.spans.back();
        sighting.latest_leads_there = resolved(latest.folder) == sighting.folder;
        if (latest.folder_id == sighting.folder_id) {
            TRY(note_moved_folder(latest.folder, sighting));
        }
    }
    add_sighting(record, sighting, now_ms_);
    return {};
}

Result<void> LinkHistory::note_moved_folder(const std::string& was, const LinkSighting& sighting) {
    if (sighting.folder_id.empty() || was == sighting.folder) {
        return {};
    }
    return note_project_path(db_, was, sighting.folder);
}

Result<std::optional<std::string>> LinkHistory::where_now(const std::string& place, const LinkRecord& record,
                                                          const LinkSpan& span, const Walk& walk) {
    // The folder itself; the same under the folders that the walk found moved, or that the link moved with; where
    // the link there leads now.
    auto with_the_link = span.folder;
    for (const auto& [from, to] : record.moves) {
        with_the_link = moved_from(with_the_link, from, to);
    }
    const std::array<std::string, 4> paths{span.folder, walk.moved(span.folder), with_the_link, place};
    const auto key = fmt::format("{}\n{}\n{}\n{}\n{}", span.folder_id, paths[0], paths[1], paths[2], paths[3]);
    if (const auto known = now_places_.find(key); known != now_places_.end()) {
        return known->second;
    }
    std::optional<std::string> now = span.folder;
    if (span.folder_id.empty()) {
        // An earlier version knew the folder by its path alone: gone from there, it may be anywhere.
        now = resolved(paths[1]) ? resolved(paths[1]) : resolved(paths[0]);
    } else {
        now = find_folder(paths, span.folder_id);  // gone, it may be anywhere
    }
    if (now && *now != span.folder) {
        TRY(note_move(span.folder, *now));
    }
    return now_places_.emplace(key, std::move(now)).first->second;
}

std::optional<std::string> LinkHistory::find_folder(std::span<const std::string> paths, const std::string& id) {
    for (const auto& path : paths) {
        if (const auto& there = resolved(path); there && identity(*there) == id) {
            return there;
        }
    }
    // Wherever a scan last found it, if it is still there.
    for (const auto& [path, known] : folders_) {
        if (known == id && resolved(path) == path && identity(path) == id) {
            return path;
        }
    }
    return std::nullopt;
}

std::string LinkHistory::Walk::moved(const std::string& path) const {
    auto latest = path;  // the folder found last on the way
    for (const auto& [from, to] : moves) {
        if (auto there = moved_from(path, from, to); there != path) {
            latest = std::move(there);
        }
    }
    return latest;
}

bool LinkHistory::is_other_folder(const std::string& path, const LinkSpan& span) {
    const auto& there = resolved(path.empty() ? "/" : path);
    if (!there) {
        return false;  // gone, perhaps moved, which only the span can tell
    }
    return span.folder_id.empty() ? *there != span.folder : identity(*there) != span.folder_id;
}

const LinkRecord* LinkHistory::record_at(const std::string& place) const {
    const auto known = records_.find(place);
    return known != records_.end() && !known->second.spans.empty() ? &known->second : nullptr;
}

Result<bool> LinkHistory::step_then(Walk& walk, std::string_view part, std::int64_t ms) {
    auto then = fmt::format("{}/{}", walk.then, part);
    auto now = fmt::format("{}/{}", walk.now, part);
    // A link's record is kept where scans found it: where it was then, or, once the folder that holds it moved,
    // where it is now.
    const auto* record = record_at(then);
    record = record != nullptr ? record : record_at(now);
    if (record == nullptr) {
        if (const auto& entry = entry_at(now); !entry || !entry->is_link) {
            walk.then = std::move(then);
            walk.now = std::move(now);
            return true;
        }
        // A link that no scan found on the way that the session's folder leads now, but on one of the past: it is
        // found now.
        TRY_ASSIGN(const auto leads_to, step_now(now, walk.links));
        record = record_at(now);
        if (record == nullptr) {
            walk.then = walk.now = leads_to.value_or(now);
            ++walk.followed;
            return true;
        }
    }
    if (before_first_look(record->spans, ms)) {
        if (walk.followed > 0) {
            return false;  // a path that links made, which nothing was found at: no scan saw where the line went
        }
        walk.then = std::move(then);  // as typed: nothing was there, or a link that led nowhere, when first looked at
        walk.now = std::move(now);
        return true;
    }
    const auto* span = span_at(record->spans, ms);
    if (span == nullptr) {
        return false;
    }
    ++walk.followed;
    if (!span->target.empty()) {
        // What is written in the link led through links that scans may have seen lead elsewhere then, or where no
        // scan saw: to another folder that is there, or nowhere. Else to the span's folder, wherever it is now, though
        // another folder stands at its path: no link on the way led there.
        auto through = walk;
        TRY_ASSIGN(const bool placed, step_through(through, span->target, ms));
        if (!placed) {
            return false;
        }
        if (through.followed > walk.followed && is_other_folder(through.now, *span)) {
            walk = std::move(through);
            return true;
        }
    }
    TRY_ASSIGN(const auto there, where_now(now, *record, *span, walk));
    if (!there) {
        return false;
    }
    walk.then = root_as_empty(span->folder);
    walk.now = root_as_empty(*there);
    if (walk.then != walk.now) {
        walk.moves.emplace_back(walk.then, walk.now);
    }
    return true;
}

Result<bool> LinkHistory::step_through(Walk& walk, const std::string& target, std::int64_t ms) {
    if (++walk.links > max_links) {
        return false;
    }
    if (target.starts_with('/')) {
        walk.then.clear();
        walk.now.clear();
    }
    for (const auto part : walked_parts(target)) {
        if (part == "..") {
            walk.then = parent_of(walk.then);
            walk.now = parent_of(walk.now);
            continue;
        }
        TRY_ASSIGN(const bool placed, step_then(walk, part, ms));
        if (!placed) {
            return false;
        }
    }
    return true;
}

Result<std::optional<std::string>> LinkHistory::place_at(const std::string& written, const std::string& resolved_now,
                                                         Time time) {
    if (!written.starts_with('/')) {
        return std::optional(resolved_now);
    }
    TRY(load());
    if (auto seen = as_the_release_before_saw(written, absl::ToUnixMillis(time))) {
        return *std::move(seen);
    }
    Walk walk;
    TRY_ASSIGN(const bool placed, step_through(walk, written, absl::ToUnixMillis(time)));
    if (!placed) {
        return std::nullopt;  // typed where no scan saw a link lead
    }
    if (walk.then != walk.now) {
        TRY(note_move(walk.then, walk.now));  // the line was stored under the folder's path then
    }
    TRY(save_folders());
    return std::optional(walk.now.empty() ? std::string("/") : walk.now);
}

std::optional<std::optional<std::string>> LinkHistory::as_the_release_before_saw(const std::string& written,
                                                                                 std::int64_t ms) {
    for (auto way = written; way.size() > 1; way = folder_holding(way)) {
        const auto known = ways_.find(way);
        if (known == ways_.end()) {
            continue;
        }
        if (ms > known->second.seen_ms.value_or(0)) {
            return std::nullopt;
        }
        const auto* span = span_at(known->second.spans, ms);
        if (span == nullptr) {
            return std::optional<std::string>();
        }
        // A folder known by its path alone, wherever that path leads now; gone from there, it may be anywhere.
        return std::optional(resolved(span->folder + written.substr(way.size())));
    }
    return std::nullopt;
}

Result<void> LinkHistory::note_move(const std::string& from, const std::string& to) {
    if (!moves_noted_.emplace(from, to).second) {
        return {};
    }
    return note_project_path(db_, from.empty() ? "/" : from, to.empty() ? "/" : to);
}

Result<bool> take_histories_to_their_links(Connection& db) {
    TRY_ASSIGN(auto records, read_link_records(db));
    const auto start = absl::ToUnixMillis(earliest_time);
    std::map<std::string, LinkRecord> by_link;
    bool later = false;
    for (auto& [path, record] : records) {
        std::string plain;  // the path as the system reads it
        for (const auto part : walked_parts(path)) {
            plain += fmt::format("/{}", part);
        }
        const auto link = last_link_on(plain);
        if (record.spans.empty() || !link || !plain.starts_with(*link)) {
            continue;  // no link leads there now
        }
        later |= record.spans.front().since_ms > start;
        record.spans.front().since_ms = start;
        keep_where_the_link_led(record.spans, std::string_view(plain).substr(link->size()));
        const bool says_more_than_none =
            std::ranges::any_of(record.spans, [&](const LinkSpan& span) { return span.folder != *link; });
        auto& kept = by_link[*link];
        if (says_more_than_none && record.spans.size() > kept.spans.size()) {
            kept = std::move(record);
        }
    }
    TRY(replace_link_records(db, by_link));
    return later;
}

namespace {

/// A link that took over a way started from what was known of one before it, and named itself, by either of its
/// paths, for a folder.
void drop_spans_naming_the_link(std::vector<LinkSpan>& spans, const std::array<std::string, 2>& paths) {
    for (auto span = spans.begin(); span != spans.end();) {
        if (std::ranges::count(paths, span->folder) > 0 && std::next(span) != spans.end()) {
            std::next(span)->since_ms = span->since_ms;
            span = spans.erase(span);
        } else {
            ++span;
        }
    }
}

using RecordsByPath = std::map<std::string, LinkRecord, std::less<>>;

/// Where the folder that holds a link was when that version last saw the link, as its record of the nearest link
/// above says, where that one was seen then too and no link on the way that it led was made since.
std::optional<std::string> holder_as_seen_then(const RecordsByPath& records, const std::string& holder,
                                               std::int64_t seen_ms, Time latest) {
    for (auto above = holder; !above.empty() && above != "/"; above = folder_holding(above)) {
        const auto known = records.find(above);
        if (known == records.end()) {
            continue;
        }
        const auto* span = span_at(known->second.spans, seen_ms);
        if (span == nullptr || known->second.seen_ms.value_or(0) < seen_ms) {
            return std::nullopt;
        }
        auto then = span->folder + holder.substr(above.size());
        return first_link_made_after(then, latest) ? std::nullopt : std::optional(std::move(then));
    }
    return std::nullopt;
}

/// Where the folder that holds a link was when that version last saw it: where it is now, while no link on the way
/// there was made since, else where the record of a link above says.
std::optional<std::string> holder_when_seen(const RecordsByPath& records, const std::string& link, std::int64_t seen_ms,
                                            Time latest) {
    auto holder = folder_holding(link);
    if (!first_link_made_after(holder, latest)) {
        return holder;
    }
    return holder_as_seen_then(records, holder, seen_ms, latest);
}

/// The record of what the way that a link was written with leads through now, at the place of its last link, which
/// may be another than the one that that version saw: what was typed through it before the latest of the links on the
/// way was made, no scan saw.
std::optional<std::pair<std::string, LinkRecord>> record_of_the_way_now(const std::string& link) {
    const auto place = place_in(folder_holding(link), last_component(link));
    const auto leads_to = canonical_path_text(link);
    const auto times = latest_link_times(link);
    if (!place || !leads_to || !times) {
        return std::nullopt;
    }
    const auto made_ms = absl::ToUnixMillis(times->made);
    const auto there = normalize_spelling(*leads_to);
    LinkRecord record{
        .spans = {{absl::ToUnixMillis(earliest_time), "", ""}, {made_ms, there, identity_of(there).value_or("")}},
        .seen_ms = made_ms};
    return std::pair(*place, std::move(record));
}

/// What is kept of a link of that version whose place can't be told: what it saw of the whole way, and that no scan
/// saw what was typed through a link made on the way since, nor through the way as it leads now before the latest of
/// its links was made.
void keep_an_untold_way(const std::string& link, LinkRecord record, std::int64_t seen_ms, Time latest,
                        std::map<std::string, LinkRecord>& unknown, std::map<std::string, LinkRecord>& ways) {
    if (const auto made = first_link_made_after(folder_holding(link), latest)) {
        unknown.try_emplace(normalize_spelling(*made),
                            LinkRecord{.spans = {{absl::ToUnixMillis(earliest_time), "", ""}}, .seen_ms = seen_ms});
    }
    if (auto now = record_of_the_way_now(link)) {
        unknown.insert(std::move(*now));
    }
    drop_spans_naming_the_link(record.spans, {link, link});
    ways[link] = std::move(record);
}

/// The place where that version's last scan, at `seen_ms`, found nothing at the end of a session's path that led
/// nowhere, where it can be told: the path itself, in a folder that no link leads to now; or the name in the folder
/// that a link leads to, where that scan saw the link lead to a folder, and neither it nor a link on its way was made
/// since. That version kept a link's record only of a scan that found it leading to a folder, and the path led
/// nowhere from there.
std::optional<std::string> place_found_empty(const RecordsByPath& records, const std::string& path,
                                             std::int64_t seen_ms) {
    const auto holder = folder_holding(path);
    const auto link = last_link_on(holder);
    if (!link) {
        return path;
    }
    if (*link != holder || first_link_made_after(holder, absl::FromUnixMillis(seen_ms))) {
        return std::nullopt;
    }
    const auto at = place_in(folder_holding(holder), last_component(holder));
    const auto known = at ? records.find(*at) : records.end();
    if (known == records.end() || known->second.seen_ms.value_or(0) < seen_ms) {
        return std::nullopt;
    }
    return place_in(holder, last_component(path));
}

}  // namespace

Result<bool> key_link_histories_by_place(Connection& db) {
    TRY_ASSIGN(const auto records, read_link_records(db));
    bool earlier = false;
    std::map<std::string, LinkRecord> by_place;
    std::map<std::string, LinkRecord> unknown;  // where the way to a link was made again since it was seen
    std::map<std::string, LinkRecord> ways;     // what was seen of such a way, which no link's record can keep
    // Each is changed as a copy: the records of the links above a link tell, as that version kept them, where it was.
    for (const auto& [link, seen] : records) {
        auto record = seen;
        if (record.spans.empty()) {
            continue;
        }
        // That version kept no record of the links on the way to the folder that holds this one, but when the latest
        // link on the whole way was made, as the last scan saw it. Where it led then is where it leads now while none
        // of them was made since, or where the record of a link above says that it led then. Else no scan saw what
        // was typed through it until they were made.
        const auto seen_ms = record.seen_ms.value_or(record.spans.back().since_ms);
        const auto latest = record.made_ns ? absl::FromUnixNanos(*record.made_ns) : absl::FromUnixMillis(seen_ms);
        const auto holder = holder_when_seen(records, link, seen_ms, latest);
        const auto name = last_component(link);
        // A folder that is gone now tells no place either, though what was typed through it before is still its own.
        const auto place = !holder || name.empty() ? std::nullopt : place_in(*holder, name);
        if (!place) {
            keep_an_untold_way(link, record, seen_ms, latest, unknown, ways);
            continue;
        }
        drop_spans_naming_the_link(record.spans, {link, *place});
        // That version dated a making by the latest on the whole way, and took a new time for one: the link itself
        // tells when it was made.
        const auto entry = entry_facts(*place);
        const bool is_link = entry && entry->is_link;
        earlier |= redate_an_earlier_making(record, is_link ? absl::ToUnixNanos(entry->made) : 0,
                                            is_link ? absl::ToUnixNanos(entry->carried) : 0);
        record.made_ns.reset();
        record.made_is_birth = false;
        record.link_id.clear();
        // The same link, seen on two ways.
        auto& kept = by_place[*place];
        if (record.spans.size() > kept.spans.size()) {
            kept = std::move(record);
        }
    }
    by_place.merge(unknown);  // what is known of a link there stands
    TRY(replace_link_records(db, by_place));
    for (const auto& [link, way] : ways) {
        TRY(meta_set(db, way_key_of(link), serialize_link_record(way)));
    }
    return earlier;
}

Result<void> note_paths_found_leading_nowhere(Connection& db, std::span<const std::string> paths,
                                              std::int64_t seen_ms) {
    TRY_ASSIGN(const auto records, read_link_records(db));
    std::set<std::string> noted;
    for (const auto& path : paths) {
        // What it stored under the path was typed in a folder there, which may have moved and left the link.
        TRY_ASSIGN(const bool stored,
                   db.query("SELECT EXISTS(SELECT 1 FROM prompts WHERE project=?1)", path).one<bool>());
        if (stored) {
            continue;
        }
        // Where a link on the way led then, and which of them led nowhere, that version didn't always say.
        const auto entry = entry_facts(path);
        if (!entry || !entry->is_link) {
            continue;
        }
        const auto place = place_found_empty(records, path, seen_ms);
        if (!place) {
            // Nor can the place be told where a link on the way was made since: what was typed through the way up to
            // that scan, no scan saw lead anywhere.
            const LinkRecord way{.spans = {{absl::ToUnixMillis(earliest_time), "", ""}}, .seen_ms = seen_ms};
            TRY(db.execute("INSERT OR IGNORE INTO meta VALUES (?1, ?2)", way_key_of(path), serialize_link_record(way)));
            continue;
        }
        if (records.contains(*place) || !noted.insert(*place).second) {
            continue;
        }
        const LinkRecord record{.spans = {{absl::ToUnixMillis(earliest_time), "", "", "", true}}, .seen_ms = seen_ms};
        TRY(meta_set(db, link_key_of(*place), serialize_link_record(record)));
    }
    return {};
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
