#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

// The rule that tells where a line typed through a link was typed, as a plain function of what scans found of the
// link. Nothing here reads the disk.
//
// - Until a scan has seen a link, whatever was typed through it belongs where the first scan to see it finds it
//   leading, however new the link is.
// - What is written in a link leads through other links, which scans may have seen lead elsewhere at a line's time,
//   or where no scan saw: the line then goes there, or is held back, as they say.
// - Between two scans that found the same link, it led where they found it. A link is the same while the system's
//   identity of it and the time at which the system made it stay; a new time that it carries (`touch -h`) or a new
//   owner is no making.
// - A link found made again since the last scan that saw it led from its making on where it leads now. Between that
//   scan and its making it may have led anywhere: what was typed then is held back. The making is dated by when the
//   system made the link, else by the time that it carries, if either lies between the two scans; else by the later.
// - A link that leads to another folder without being made again, because a link further on its way was, is taken as
//   made again when the latest of those was made.
// - The folder that it led to keeps its own identity when it moves, which tells a move from a new folder. A folder
//   that an earlier version knew by its path alone has moved where that path leads now, if it is gone from there.
// - A link found where a scan saw a folder led, until it was made, to that folder: the first scan to look there, or
//   the last, whatever the place held before, where the link leads to that folder.
// - A link that a scan finds gone, or leading nowhere, may have led anywhere since the last scan that saw it lead to a
//   folder, as if it had been made again: what was typed through it since is held back. A place where the first scan
//   to look found nothing, or a link that led nowhere, has been looked at: what was typed there before a link found
//   there later was made keeps the path that it was typed in.

namespace copperleaf {

/// Where a link led from `since_ms` on. An empty `folder` stands for a time when it led where no scan saw.
struct LinkSpan {
    std::int64_t since_ms = 0;
    std::string folder;
    std::string folder_id;  ///< the folder's identity on its disk; empty where an earlier version kept none
    std::string target;     ///< what was written in the link, if a scan read it: the way that it led, link by link
    bool as_typed = false;  ///< before the first look, which found nothing there: a line keeps the path it was typed in

    bool operator==(const LinkSpan&) const = default;
};

/// What a scan finds at a link's place.
struct LinkSighting {
    std::string folder;  ///< where the link leads, resolved; empty where it leads nowhere, or nothing is there
    std::string target;  ///< as written in the link
    std::string folder_id;
    std::string link_id;       ///< empty where nothing is there
    std::int64_t made_ns = 0;  ///< when the system made the link; when it last changed it, where it keeps no more
    bool made_is_birth = false;
    std::int64_t carried_ns = 0;   ///< the time that it carries, which a copy or a restore may have set to any
    std::int64_t way_made_ns = 0;  ///< the same two of the latest link that its way to `folder` leads through
    std::int64_t way_carried_ns = 0;
    bool latest_leads_there = false;  ///< whether the path of the folder that the latest span names leads there now
};

/// A folder that moved, with all in it.
struct FolderMove {
    std::string from;
    std::string to;

    bool operator==(const FolderMove&) const = default;
};

Result<void> from_json(const json::value& value, FolderMove& move);

/// What scans found of one link: where it led, and what the last of them saw of the link itself.
struct LinkRecord {
    std::vector<LinkSpan> spans;
    std::optional<std::int64_t> seen_ms;  ///< when a scan last looked there
    std::optional<std::int64_t> made_ns;  ///< an earlier version's record may lack these two
    bool made_is_birth = false;
    std::string link_id;
    std::string parent_id;          ///< the folder that held the link then, which it moves with
    std::vector<FolderMove> moves;  ///< where that folder moved since

    bool operator==(const LinkRecord&) const = default;
};

/// The span in which a line of `ms` was typed: the first for a line older than every span. None for a record without
/// spans, and where no scan saw where the link led then.
const LinkSpan* span_at(const std::vector<LinkSpan>& spans, std::int64_t ms);

/// Whether a line of `ms` came before anything was found at the place, where the first scan to look found nothing,
/// or a link that led nowhere. The line keeps the path that it was typed in, as one in a folder that is gone.
bool before_first_look(const std::vector<LinkSpan>& spans, std::int64_t ms);

/// What a scan at `now_ms` that found the link as `sighting` adds to its record. The folder that the latest span
/// names may have moved to the sighting's: a span keeps the path that a scan first found its folder by.
void add_sighting(LinkRecord& record, const LinkSighting& sighting, std::int64_t now_ms);

/// The first record of a place where a scan, the last at `seen_ms` if that is known, saw the folder `was`, and this
/// one finds a link, or nothing. Until the link was made, what was typed there was typed in that folder, wherever it
/// is now. A link left where that folder moved from leads to it. Where the place leads nowhere now, it may have led
/// anywhere since that scan.
LinkRecord record_where_a_folder_was(const LinkSpan& was, const LinkSighting& sighting,
                                     std::optional<std::int64_t> seen_ms, std::int64_t now_ms);

/// An earlier version took a new time that a link carried for a making, and dated a link made again by the latest
/// making on its whole way. Mends the latest span of such a record, by the rule, where it tells: a gap before a span of
/// the same folder was no making, if no link on the way was made after the scan before it; and a link that the system
/// made after that scan, at `made_ns`, and that the last scan saw, led from its making on where the span says.
/// Whether it did.
bool redate_an_earlier_making(LinkRecord& record, std::int64_t made_ns, std::int64_t carried_ns);

/// The record as the archive keeps it, and back.
std::string serialize_link_record(const LinkRecord& record);
Result<LinkRecord> parse_link_record(std::string_view text);

}  // namespace copperleaf
