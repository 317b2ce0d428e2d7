/*
 * Checks how a symbolic link's history is kept as spans, each starting at a time and naming the
 * folder the link led to from then on. Every scan adds a sighting to a record: if the link was
 * made again since the last scan, the time in between is unknown and becomes a span with an empty
 * folder. A typed line is then placed by looking up the span of its time, and is held back if that
 * span has no folder. Further tests cover a link found where a folder stood, the correction of
 * older records and their stored form.
 */
#include "store/link_spans.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/time.hpp"
#include "support/results.hpp"

namespace copperleaf {

// Has to be in the namespace of LinkSpan for the test library to find it. It prints the first
// three fields, so spans that differ only in a later field look alike in a failure message.
void PrintTo(const LinkSpan& span, std::ostream* out) {
    *out << "{" << span.since_ms << ", \"" << span.folder << "\", \"" << span.folder_id << "\"}";
}

namespace test {
namespace {

using testing::ElementsAreArray;

constexpr std::int64_t ns = 1'000'000;  // a millisecond
// A first span starts here, so that it also covers lines typed before the first scan.
const std::int64_t start = absl::ToUnixMillis(earliest_time);

/// A link seen by scans at 1000 and 5000, made again between, and found leading to "/b" from 3000 on.
const std::vector<LinkSpan> remade{{start, "/a", "1"}, {1001, "", ""}, {3000, "/b", "2"}};

struct SpanCase {
    const char* name;
    std::int64_t typed_ms;
    const char* folder;  // none where the line is held back
};

TEST(LinkSpans, PlaceALineByItsTime) {
    const SpanCase cases[] = {
        {"long before the first scan: where that scan found it", -5'000'000, "/a"},
        {"at the first scan", 1000, "/a"},
        {"after that scan, before the making", 1001, nullptr},
        {"just before the making", 2999, nullptr},
        {"at the making", 3000, "/b"},
        {"after the last scan", 9000, "/b"},
    };
    for (const auto& [name, typed_ms, folder] : cases) {
        const auto* span = span_at(remade, typed_ms);
        // A span without a folder is reported as no span at all: 2999 falls into the one that
        // starts at 1001 and gives null.
        if (folder == nullptr) {
            EXPECT_EQ(span, nullptr) << name;
        } else {
            ASSERT_NE(span, nullptr) << name;
            EXPECT_EQ(span->folder, folder) << name;
        }
    }
    EXPECT_EQ(span_at({}, 0), nullptr);
}

/// The link as the last scan, at 1000, saw it: made long before (a birth time), leading to "/a".
LinkSighting as_seen() {
    return {.folder = "/a",
            .folder_id = "1",
            .link_id = "L",
            .made_ns = -5000 * ns,
            .made_is_birth = true,
            .carried_ns = -6000 * ns,
            .way_made_ns = -5000 * ns,
            .way_carried_ns = -6000 * ns};
}

// The record that a scan at 1000 leaves after as_seen(); another as_seen() must therefore change
// nothing.
LinkRecord seen_once() {
    return {
        .spans = {{start, "/a", "1"}}, .seen_ms = 1000, .made_ns = -5000 * ns, .made_is_birth = true, .link_id = "L"};
}

struct SightingCase {
    const char* name;
    LinkRecord before;
    LinkSighting found;  // by a scan at 5000
    std::vector<LinkSpan> after;
};

// Starts from as_seen(), so a case spells out only what differs. Being a plain function pointer,
// it takes lambdas without captures.
LinkSighting changed(void (*change)(LinkSighting&)) {
    auto sighting = as_seen();
    change(sighting);
    return sighting;
}

// The last scan was at 1000 and the new one is at 5000. What stood at 1000 is known, so a gap
// starts at 1001 and lasts until the new making. A making at 3000 therefore turns one span into
// three, from start, 1001 and 3000, even if the folder is the same. A folder that merely moved,
// with the same id and no new making, adds nothing.
TEST(LinkSpans, FollowWhatEachScanFinds) {
    const std::vector<LinkSpan> unchanged{{start, "/a", "1"}};
    const SightingCase cases[] = {
        {"a first sight takes in all that went before", {}, as_seen(), unchanged},
        {"the same link", seen_once(), as_seen(), unchanged},
        {"a new time that the link carries", seen_once(), changed([](LinkSighting& s) { s.carried_ns = 3000 * ns; }),
         unchanged},
        {"the folder moved", seen_once(), changed([](LinkSighting& s) { s.folder = "/a-moved"; }), unchanged},
        {"made again to another folder",
         seen_once(),
         changed([](LinkSighting& s) {
             s.made_ns = s.way_made_ns = 3000 * ns;
             s.folder = "/b";
             s.folder_id = "2";
         }),
         {{start, "/a", "1"}, {1001, "", ""}, {3000, "/b", "2"}}},
        {"made again to the same folder",
         seen_once(),
         changed([](LinkSighting& s) { s.made_ns = 3000 * ns; }),
         {{start, "/a", "1"}, {1001, "", ""}, {3000, "/a", "1"}}},
        {"made again just after the scan, by a coarse clock",
         seen_once(),
         changed([](LinkSighting& s) { s.made_ns = 0; }),
         {{start, "/a", "1"}, {1001, "", ""}, {2000, "/a", "1"}}},
        {"made again at a time that nothing dates",
         seen_once(),
         changed([](LinkSighting& s) {
             // Neither time lies between the scans: 9000 is after the new one and -3000 before the
             // last. The new span can then start only at the scan itself, 5000.
             s.made_ns = 9000 * ns;
             s.carried_ns = -3000 * ns;
         }),
         {{start, "/a", "1"}, {1001, "", ""}, {5000, "/a", "1"}}},
        {"dated by the time it carries where its making lies ahead",
         seen_once(),
         changed([](LinkSighting& s) {
             // Of the two times, only 4000 lies between the scans at 1000 and 5000, so it dates
             // the span.
             s.made_ns = 9000 * ns;
             s.carried_ns = 4000 * ns;
         }),
         {{start, "/a", "1"}, {1001, "", ""}, {4000, "/a", "1"}}},
        {"another link with the same times",
         seen_once(),
         changed([](LinkSighting& s) { s.link_id = "M"; }),
         {{start, "/a", "1"}, {1001, "", ""}, {5000, "/a", "1"}}},
        {"a link further on its way was made again",
         seen_once(),
         changed([](LinkSighting& s) {
             // The link's own making is unchanged, but the latest making on its way is new, and
             // that alone opens a gap and dates the new span at 2000.
             s.way_made_ns = 2000 * ns;
             s.folder = "/c";
             s.folder_id = "3";
         }),
         {{start, "/a", "1"}, {1001, "", ""}, {2000, "/c", "3"}}},
        {"without a birth time, a change is a making",
         {.spans = {{start, "/a", "1"}}, .seen_ms = 1000, .made_ns = -5000 * ns, .link_id = "L"},
         changed([](LinkSighting& s) {
             // Neither the record nor the sighting has a birth time here, so a changed time is
             // itself taken as a new making, at 2500.
             s.made_is_birth = false;
             s.made_ns = 2500 * ns;
         }),
         {{start, "/a", "1"}, {1001, "", ""}, {2500, "/a", "1"}}},
        {"an earlier version's record, of a link made before its scan",
         {.spans = {{start, "/a", ""}}, .seen_ms = 1000},
         as_seen(),
         unchanged},
        {"an earlier version's record, of a link made since",
         {.spans = {{start, "/a", ""}}, .seen_ms = 1000},
         changed([](LinkSighting& s) { s.made_ns = 3000 * ns; }),
         {{start, "/a", ""}, {1001, "", ""}, {3000, "/a", "1"}}},
        {"an earlier version's record, of a link dated ahead",
         {.spans = {{start, "/a", ""}}, .seen_ms = 1000},
         changed([](LinkSighting& s) { s.made_ns = 9000 * ns; }),
         unchanged},
        {"gone", seen_once(), {}, {{start, "/a", "1"}, {1001, "", ""}}},
        {"leading nowhere",
         seen_once(),
         changed([](LinkSighting& s) { s.folder = s.folder_id = ""; }),
         {{start, "/a", "1"}, {1001, "", ""}}},
        {"a first look that finds nothing there", {}, {}, {{start, "", "", "", true}}},
        {"made where a scan found nothing",
         {.spans = {{start, "/a", "1"}, {1001, "", ""}}, .seen_ms = 2000},
         changed([](LinkSighting& s) { s.made_ns = 3000 * ns; }),
         {{start, "/a", "1"}, {1001, "", ""}, {3000, "/a", "1"}}},
        {"the same link leading to a folder again, which nothing dates",
         {.spans = {{start, "/a", "1"}, {1001, "", ""}},
          .seen_ms = 2000,
          .made_ns = -5000 * ns,
          .made_is_birth = true,
          .link_id = "L"},
         as_seen(),
         {{start, "/a", "1"}, {1001, "", ""}, {5000, "/a", "1"}}},
        // A folder "/p" found at the place itself, after a removal there, and then a link to where it moved.
        {"a link where the last scan found a folder, which led there until it was made",
         {.spans = {{start, "/p", "2"}, {1001, "", ""}, {1500, "/p", "2"}},
          .seen_ms = 2000,
          .made_ns = 1500 * ns,
          .made_is_birth = true,
          .link_id = "2"},
         changed([](LinkSighting& s) {
             // The id is that of the folder which stood here at the last scan. It must have stayed
             // until the link took its place at 3000, so no gap comes between.
             s.folder = "/p-moved";
             s.folder_id = "2";
             s.target = "p-moved";
             s.made_ns = 3000 * ns;
         }),
         {{start, "/p", "2"}, {1001, "", ""}, {1500, "/p", "2"}, {3000, "/p-moved", "2", "p-moved"}}},
        {"a link to another folder where the last scan found a folder, after which anything may have stood there",
         {.spans = {{start, "/p", "2"}}, .seen_ms = 2000, .made_ns = -5000 * ns, .made_is_birth = true, .link_id = "2"},
         changed([](LinkSighting& s) {
             // Folder 3 is not the folder 2 seen here before, so when that one left is unknown and
             // a gap starts at 2001, right after the last scan.
             s.folder = "/q";
             s.folder_id = "3";
             s.target = "q";
             s.made_ns = 3000 * ns;
         }),
         {{start, "/p", "2"}, {2001, "", ""}, {3000, "/q", "3", "q"}}},
        {"another folder where the last scan found a folder, which may have been anything between",
         {.spans = {{start, "/p", "2"}}, .seen_ms = 2000, .made_ns = -5000 * ns, .made_is_birth = true, .link_id = "2"},
         changed([](LinkSighting& s) {
             s.folder = "/p";
             // Equal ids for folder and link mean that the folder itself stands here, not a link
             // to it.
             s.folder_id = s.link_id = "3";
             s.made_ns = 3000 * ns;
         }),
         {{start, "/p", "2"}, {2001, "", ""}, {3000, "/p", "3"}}},
        {"an earlier version's record, of a folder that moved with a link left",
         {.spans = {{start, "/a", ""}}, .seen_ms = 1000},
         changed([](LinkSighting& s) {
             s.folder = "/a-moved";
             // Tells that the recorded path now leads to the folder found. That proves them the
             // same folder, so the span keeps its path and only gains the missing id.
             s.latest_leads_there = true;
         }),
         {{start, "/a", "1"}}},
        {"an earlier version's record, of a link that leads elsewhere",
         {.spans = {{start, "/a", ""}}, .seen_ms = 1000},
         changed([](LinkSighting& s) {
             // Without that proof this counts as a change. The making at -5000 is older than the
             // last scan and dates nothing, so the new span starts at 5000.
             s.folder = "/b";
             s.folder_id = "2";
         }),
         {{start, "/a", ""}, {1001, "", ""}, {5000, "/b", "2"}}},
    };
    for (const auto& [name, before, found, after] : cases) {
        // The case is const and add_sighting() changes the record in place, hence the copy.
        auto record = before;
        add_sighting(record, found, 5000);
        EXPECT_THAT(record.spans, ElementsAreArray(after)) << name;
        // The scan time and link id move on in every case, even where the link is gone and its id
        // becomes empty; the next scan compares against these.
        EXPECT_EQ(record.seen_ms, 5000) << name;
        EXPECT_EQ(record.link_id, found.link_id) << name;
    }
}

TEST(LinkSpans, TellALinkLeftByAMoveFromOneThatTookAFoldersPlace) {
    const LinkSpan was{start, "/p", "1"};
    auto moved = as_seen();
    // Same folder id as in the span, so the folder moved and left a link behind: one span from the
    // start, now with the new path.
    moved.folder = "/p-moved";
    EXPECT_THAT(record_where_a_folder_was(was, moved, 1000, 5000).spans,
                ElementsAreArray({LinkSpan{start, "/p-moved", "1"}}));

    // Another folder found there, made there at 3000: until then the one that the scan saw stood there.
    auto other = changed([](LinkSighting& s) {
        s.folder = "/p";
        s.folder_id = s.link_id = "2";
        s.made_ns = 3000 * ns;
    });
    EXPECT_THAT(record_where_a_folder_was(was, other, 1000, 5000).spans,
                ElementsAreArray({was, LinkSpan{3000, "/p", "2"}}));

    // A link to another folder: the folder may have left since the scan that saw it, and anything stood there before
    // the link was made.
    other.folder = "/b";
    other.target = "b";
    // A link id that differs from the folder id, together with a target, turns the sighting from a
    // folder into a link.
    other.link_id = "L";
    EXPECT_THAT(record_where_a_folder_was(was, other, 1000, 5000).spans,
                ElementsAreArray({was, LinkSpan{1001, "", ""}, LinkSpan{3000, "/b", "2", "b"}}));
    // With no time known for the last scan that saw the folder, there is no point at which a gap
    // could start, so the old span runs up to the making.
    EXPECT_THAT(record_where_a_folder_was(was, other, std::nullopt, 5000).spans,
                ElementsAreArray({was, LinkSpan{3000, "/b", "2", "b"}}));
    other.made_ns = 9000 * ns;  // ahead of the clock, and then no older than the scan that finds it
    other.carried_ns = 9000 * ns;
    EXPECT_THAT(record_where_a_folder_was(was, other, 1000, 5000).spans,
                ElementsAreArray({was, LinkSpan{1001, "", ""}, LinkSpan{5000, "/b", "2", "b"}}));

    // Leading nowhere, or nothing there: since the last scan that saw the folder, anything may have been there.
    other.folder = other.folder_id = "";
    EXPECT_THAT(record_where_a_folder_was(was, other, 1000, 5000).spans,
                ElementsAreArray({was, LinkSpan{1001, "", ""}}));
    EXPECT_THAT(record_where_a_folder_was(was, {}, 1000, 5000).spans, ElementsAreArray({was, LinkSpan{1001, "", ""}}));
    // Nothing found and no scan time known: the old span stays as it is, without an end.
    EXPECT_THAT(record_where_a_folder_was(was, {}, std::nullopt, 5000).spans, ElementsAreArray({was}));
}

TEST(LinkSpans, DateAnEarlierVersionsMakingByTheLinkItself) {
    // That version saw the link at 1000 and 5000, and dated the span after its gap by the latest making on the way.
    const auto earlier = [](std::int64_t way_made_ms, const char* latest) {
        // The folder ids are empty, and made_ns holds the latest making on the way, not the link's
        // own.
        return LinkRecord{.spans = {{start, "/a", ""}, {1001, "", ""}, {4000, latest, ""}},
                          .seen_ms = 5000,
                          .made_ns = way_made_ms * ns};
    };
    struct Case {
        const char* name;
        LinkRecord before;
        std::int64_t made_ms;  // the link's own making, as the system tells now
        std::vector<LinkSpan> after;
    };
    const std::vector<LinkSpan> as_it_was{{start, "/a", ""}, {1001, "", ""}, {4000, "/a", ""}};
    // The recorded 4000 stands unless the link's own time corrects it. If nothing on the way was
    // made after the first scan, the split was no making, and it is dropped when both sides name
    // the same folder. A link made at 2000, inside the gap, moves the span there. A making at
    // -5000 or 6000 lies outside the time between the scans, 1000 to 5000, and so changes nothing.
    const Case cases[] = {
        {"nothing made on the way: a new time alone", earlier(-5000, "/a"), -5000, {{start, "/a", ""}}},
        {"nothing made on the way, to another folder",
         earlier(-5000, "/b"),
         -5000,
         {{start, "/a", ""}, {1001, "", ""}, {4000, "/b", ""}}},
        {"the link made itself before a link on its way",
         earlier(4000, "/a"),
         2000,
         {{start, "/a", ""}, {1001, "", ""}, {2000, "/a", ""}}},
        {"only a link on its way made", earlier(4000, "/a"), -5000, as_it_was},
        {"the link made again after the last scan", earlier(4000, "/a"), 6000, as_it_was},
    };
    for (const auto& [name, before, made_ms, after] : cases) {
        auto record = before;
        // The return value has to say whether the spans changed, so it is compared with the
        // difference between before and after.
        EXPECT_EQ(redate_an_earlier_making(record, made_ms * ns, made_ms * ns), after != before.spans) << name;
        EXPECT_THAT(record.spans, ElementsAreArray(after)) << name;
    }
}

// The record sets the optional fields too, so one that is lost on the way shows up as a
// difference. The older form below is a bare array whose span carries seen_ms; reading lifts that
// to the record, leaves the folder id empty and drops carried_ns.
TEST(LinkSpans, AreKeptAsTheyWere) {
    LinkRecord record{.spans = {{start, "", "", "", true}, {1001, "/a", "1", "a"}},
                      .seen_ms = 5000,
                      .made_ns = 3000 * ns,
                      .made_is_birth = true,
                      .link_id = "L",
                      .parent_id = "P",
                      .moves = {{"/h0", "/h1"}}};
    const auto back = must(parse_link_record(serialize_link_record(record)));
    EXPECT_EQ(back, record) << serialize_link_record(record) << "\n" << serialize_link_record(back);
    // As an earlier version kept it.
    EXPECT_EQ(must(parse_link_record(R"([{"since_ms":5,"folder":"/a","seen_ms":7,"carried_ns":1}])")),
              (LinkRecord{.spans = {{5, "/a", ""}}, .seen_ms = 7}));
}

}  // namespace
}  // namespace test
}  // namespace copperleaf
