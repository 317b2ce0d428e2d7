#include "store/windows.hpp"

#include "base/digest.hpp"
#include "store/targets.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using absl::Hours;
using testing::ElementsAre;

class Windows : public ArchiveFixture {
protected:
    void look_back(Lookback hours) {
        config.projects.at(0).lookback_hours = hours;
        must(save_collection_windows(db, config, now()));
    }

    std::optional<Time> cutoff(const char* project = shop, const char* session_id = "") {
        return earliest_cutoff(must(window_cutoffs(db, config, now())), project, session_id);
    }
};

TEST_F(Windows, GrowUntilTheLookBackChanges) {
    look_back(48);
    advance(Hours(24));
    look_back(48);
    EXPECT_EQ(cutoff(), ago(Hours(72)));

    look_back(24);
    EXPECT_EQ(cutoff(), ago(Hours(24)));
    look_back(48);
    EXPECT_EQ(cutoff(), ago(Hours(48)));
}

TEST_F(Windows, ReachBackNoFurtherThanAllHistory) {
    look_back(all_history);
    EXPECT_THAT(rows("kind,rule_key,hours,cutoff_ms", "collection_windows"),
                ElementsAre("project|/no/such/shop|all|-8334601315200000"));
    look_back(UINT32_MAX);
    EXPECT_EQ(cutoff(), earliest_time);

    must(db.execute("UPDATE collection_windows SET cutoff_ms=cutoff_ms-1"));
    EXPECT_EQ(error_of(window_cutoffs(db, config, now())), "本机采集起点无效");
}

TEST_F(Windows, TakeTheWidestRuleThatApplies) {
    config.projects = {{shop, "", true, 72}, {"/no/such/shop/", "", true, 24}, {notes, "", false, all_history}};
    config.conversations = {{"old", "", true, 100}, {"new", "", true, 1}};
    EXPECT_EQ(cutoff(shop, "new"), ago(Hours(72)));
    EXPECT_EQ(cutoff(shop, "old"), ago(Hours(100)));
    EXPECT_EQ(cutoff(notes, "other"), std::nullopt);

    config.projects[1].lookback_hours = all_history;
    EXPECT_EQ(cutoff(), earliest_time);
}

TEST_F(Windows, AreForgottenWithTheirRuleForTheCurrentTargetOnly) {
    look_back(1);
    const auto first_target = must(collection_target(db, config));
    config.codex_home = "/another";
    look_back(1);
    config.projects.clear();
    must(save_collection_windows(db, config, now()));
    EXPECT_THAT(rows("target", "collection_windows"), ElementsAre(first_target));
}

TEST_F(Windows, FollowTheAccountThroughANewToken) {
    config.server_url = "https://Example.com";
    config.collector_token = "first";
    look_back(48);
    must(bind_target(db, config, "me"));
    EXPECT_EQ(must(binding_key(config)), fingerprint_of({"https://example.com/", "first"}));
    EXPECT_THAT(rows("target", "collection_windows"), ElementsAre(fingerprint_of({config.codex_home, "me"})));

    advance(Hours(10));
    config.collector_token = "second";
    look_back(48);
    EXPECT_EQ(cutoff(), ago(Hours(48)));
    must(bind_target(db, config, "me"));
    EXPECT_EQ(cutoff(), ago(Hours(58)));

    config.collector_token = "third";
    look_back(5);
    must(bind_target(db, config, "me"));
    EXPECT_EQ(cutoff(), ago(Hours(5)));
}

}  // namespace
}  // namespace copperleaf::test
