#include "store/link_spans.hpp"

#include <algorithm>
#include <iterator>

#include "base/json.hpp"
#include "base/time.hpp"

namespace copperleaf {
namespace {

constexpr std::int64_t ns_per_ms = 1'000'000;

/// A file system may keep times as coarse as two seconds, so that a making just after a scan seems to come before it.
constexpr std::int64_t coarse_ms = 2000;

/// When a link was made, as a scan at `now_ms` finds it after one at `seen_ms`: when the system made it, else the time
/// that it carries, if that lies between the two scans; otherwise at the later one, which is the latest it can have
/// been.
std::int64_t making_between(std::int64_t made_ns, std::int64_t carried_ns, std::int64_t seen_ms, std::int64_t now_ms) {
    for (const auto ns : {made_ns, carried_ns}) {
        const auto ms = ns / ns_per_ms;
        if (ms > seen_ms && ms <= now_ms) {
            return ms;
        }
        if (ms > seen_ms - coarse_ms && ms <= seen_ms) {
            return std::min(ms + coarse_ms, now_ms);
        }
    }
    return now_ms;
}

/// Whether the link that a scan found is another than the one that the last scan saw.
bool is_made_again(const LinkRecord& record, const LinkSighting& sighting, std::int64_t seen_ms, std::int64_t now_ms) {
    if (!record.link_id.empty() && record.link_id != sighting.link_id) {
        return true;
    }
    if (record.made_ns && record.made_is_birth == sighting.made_is_birth) {
        return *record.made_ns != sighting.made_ns;
    }
    // An earlier version's record: a link that the system made after the last scan saw it is another.
    const auto made_ms = sighting.made_ns / ns_per_ms;
    return made_ms > seen_ms + 1 && made_ms <= now_ms;
}

/// Whether the link leads to another folder than the latest span names, and not to the same one moved.
bool leads_elsewhere(const LinkSpan& latest, const LinkSighting& sighting) {
    if (latest.folder_id.empty() || sighting.folder_id.empty()) {
        return latest.folder != sighting.folder && !sighting.latest_leads_there;
    }
    return latest.folder_id != sighting.folder_id;
}

/// Whether the last scan found the folder itself at the place, and this one a link to that folder, left where it moved
/// from: until the link was made, the folder was there, whatever the record said of the place before. A link to
/// another folder may have been made after anything stood there.
bool is_link_where_the_folder_was(const LinkRecord& record, const LinkSighting& sighting) {
    const auto& latest = record.spans.back();
    return !record.link_id.empty() && record.link_id == latest.folder_id && !sighting.target.empty() &&
           sighting.folder_id == latest.folder_id;
}

}  // namespace

const LinkSpan* span_at(const std::vector<LinkSpan>& spans, std::int64_t ms) {
    if (spans.empty()) {
        return nullptr;
    }
    const auto later = std::ranges::find_if(spans, [ms](const LinkSpan& span) { return span.since_ms > ms; });
    const auto& then = later == spans.begin() ? spans.front() : *std::prev(later);
    return then.folder.empty() ? nullptr : &then;
}

bool before_first_look(const std::vector<LinkSpan>& spans, std::int64_t ms) {
    return !spans.empty() && spans.front().as_typed && (spans.size() == 1 || ms < spans[1].since_ms);
}

void add_sighting(LinkRecord& record, const LinkSighting& sighting, std::int64_t now_ms) {
    auto& spans = record.spans;
    if (spans.empty()) {
        spans.push_back({absl::ToUnixMillis(earliest_time), sighting.folder, sighting.folder_id, sighting.target,
                         sighting.folder.empty()});
    } else if (sighting.folder.empty()) {
        // Since the last scan that saw it lead to a folder, it may have led anywhere.
        if (!spans.back().folder.empty()) {
            spans.push_back({record.seen_ms.value_or(spans.back().since_ms) + 1, "", ""});
        }
    } else {
        const auto seen_ms = record.seen_ms.value_or(spans.back().since_ms);
        const bool made_again = is_made_again(record, sighting, seen_ms, now_ms);
        if (made_again || leads_elsewhere(spans.back(), sighting)) {
            const auto made = made_again
                                  ? making_between(sighting.made_ns, sighting.carried_ns, seen_ms, now_ms)
                                  : making_between(sighting.way_made_ns, sighting.way_carried_ns, seen_ms, now_ms);
            const auto since = std::max(made, spans.back().since_ms + 1);
            if (since > seen_ms + 1 && !spans.back().folder.empty() &&
                !is_link_where_the_folder_was(record, sighting)) {
                spans.push_back({seen_ms + 1, "", ""});
            }
            spans.push_back({since, sighting.folder, sighting.folder_id, sighting.target});
        } else if (spans.back().folder_id.empty()) {
            // An earlier version knew the folder by its path alone, and didn't read the link.
            spans.back().folder_id = sighting.folder_id;
            spans.back().target = sighting.target;
        }
    }
    record.seen_ms = std::max(record.seen_ms.value_or(now_ms), now_ms);
    record.link_id = sighting.link_id;
    if (record.link_id.empty()) {
        record.made_ns.reset();  // nothing was there: whatever is found next was made since
        record.made_is_birth = false;
    } else {
        record.made_ns = sighting.made_ns;
        record.made_is_birth = sighting.made_is_birth;
    }
}

LinkRecord record_where_a_folder_was(const LinkSpan& was, const LinkSighting& sighting,
                                     std::optional<std::int64_t> seen_ms, std::int64_t now_ms) {
    if (sighting.folder.empty()) {
        LinkRecord record{.spans = {was}, .seen_ms = seen_ms};
        if (seen_ms) {
            add_sighting(record, sighting, now_ms);
        }
        return record;
    }
    LinkRecord record{.spans = {was}};
    if (was.folder_id.empty() || was.folder_id != sighting.folder_id) {
        // A link to another folder: since that scan, the folder may have left, and anything stood there before the
        // link. Another folder found there stands where the one before stood until it was made.
        const bool link = !sighting.target.empty();
        const auto start = link && seen_ms && !was.folder_id.empty() ? *seen_ms : was.since_ms;
        const auto made = std::max(making_between(sighting.made_ns, sighting.carried_ns, start, now_ms), start + 1);
        if (start != was.since_ms && made > start + 1) {
            record.spans.push_back({start + 1, "", ""});
        }
        record.spans.push_back({made, sighting.folder, sighting.folder_id, sighting.target});
    } else {
        record.spans.front().folder = sighting.folder;
    }
    record.seen_ms = now_ms;
    record.made_ns = sighting.made_ns;
    record.made_is_birth = sighting.made_is_birth;
    record.link_id = sighting.link_id;
    return record;
}

bool redate_an_earlier_making(LinkRecord& record, std::int64_t made_ns, std::int64_t carried_ns) {
    auto& spans = record.spans;
    if (spans.size() < 3 || !record.made_ns || !record.seen_ms) {
        return false;
    }
    auto& latest = spans.back();
    const auto& gap = spans[spans.size() - 2];
    const auto& before = spans[spans.size() - 3];
    if (!gap.folder.empty() || latest.folder.empty() || before.folder.empty()) {
        return false;
    }
    const auto seen_ms = gap.since_ms - 1;  // the scan before the gap
    if (*record.made_ns / ns_per_ms <= seen_ms + 1) {
        // Nothing on the way was made since that scan: only a time that a link carries was new.
        if (before.folder != latest.folder) {
            return false;
        }
        spans.resize(spans.size() - 2);
        return true;
    }
    const auto made_ms = made_ns / ns_per_ms;
    if (made_ms <= seen_ms + 1 || made_ms > *record.seen_ms) {
        return false;  // the link itself wasn't made since that scan, or was made again after the last
    }
    const auto since = std::max(making_between(made_ns, carried_ns, seen_ms, latest.since_ms), gap.since_ms + 1);
    const bool earlier = since < latest.since_ms;
    latest.since_ms = std::min(since, latest.since_ms);
    return earlier;
}

Result<void> from_json(const json::value& value, FolderMove& move) {
    return read_members(value, {required_member("from", move.from), required_member("to", move.to)});
}

namespace {

json::object span_json(const LinkSpan& span) {
    json::object element{{"since_ms", span.since_ms}, {"folder", span.folder}};
    if (!span.folder_id.empty()) {
        element.emplace("folder_id", span.folder_id);
    }
    if (!span.target.empty()) {
        element.emplace("target", span.target);
    }
    if (span.as_typed) {
        element.emplace("as_typed", true);
    }
    return element;
}

}  // namespace

std::string serialize_link_record(const LinkRecord& record) {
    json::array list;
    for (const auto& span : record.spans) {
        list.emplace_back(span_json(span));
    }
    if (!list.empty()) {
        auto& latest = list.back().as_object();
        if (record.seen_ms) {
            latest.emplace("seen_ms", *record.seen_ms);
        }
        if (record.made_ns) {
            latest.emplace("made_ns", *record.made_ns);
            latest.emplace("made_is_birth", record.made_is_birth);
        }
        if (!record.link_id.empty()) {
            latest.emplace("link_id", record.link_id);
        }
        if (!record.parent_id.empty()) {
            latest.emplace("parent_id", record.parent_id);
        }
        if (!record.moves.empty()) {
            json::array moves;
            for (const auto& [from, to] : record.moves) {
                moves.emplace_back(json::object{{"from", from}, {"to", to}});
            }
            latest.emplace("moves", std::move(moves));
        }
    }
    return json::serialize(list);
}

Result<LinkRecord> parse_link_record(std::string_view text) {
    TRY_ASSIGN(const auto value, parse_json(text));
    if (!value.is_array()) {
        return wrong_json_type(value, "an array");
    }
    LinkRecord record;
    for (const auto& element : value.get_array()) {
        auto& span = record.spans.emplace_back();
        TRY(read_members(
            element,
            {required_member("since_ms", span.since_ms), required_member("folder", span.folder),
             optional_member("folder_id", span.folder_id), optional_member("target", span.target),
             optional_member("as_typed", span.as_typed), optional_member("seen_ms", record.seen_ms),
             optional_member("made_ns", record.made_ns), optional_member("made_is_birth", record.made_is_birth),
             optional_member("link_id", record.link_id), optional_member("parent_id", record.parent_id),
             optional_member("moves", record.moves)}));
    }
    return record;
}

}  // namespace copperleaf
