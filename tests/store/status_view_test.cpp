#include "store/status_view.hpp"

#include <random>
#include <set>

#include "base/text.hpp"
#include "store/pruning.hpp"
#include "store/targets.hpp"
#include "store/windows.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using absl::Hours;
using testing::ElementsAre;

/// The status view as one would first write it: slow, and plainly right.
constexpr auto plain_view = R"(
    WITH tracked AS (
        SELECT id FROM prompts JOIN allowed_projects ON path=project WHERE ts_ms BETWEEN cutoff_ms AND ?1
        UNION SELECT id FROM prompts JOIN allowed_conversations USING(session_id) WHERE ts_ms BETWEEN cutoff_ms AND ?1),
    ranked AS (
        SELECT p.id, f.excluded,
            EXISTS(SELECT 1 FROM server_withdrawals w
                   LEFT JOIN server_origins o ON o.identity=w.identity AND o.fingerprint=p.fingerprint
                   WHERE w.identity=a.identity AND (w.id=p.id OR w.fingerprint=p.fingerprint
                       OR w.id=o.remote_id OR w.fingerprint=o.remote_fingerprint)) AS withdrawn,
            CASE WHEN ap.path IS NOT NULL AND p.ts_ms>=ap.cutoff_ms THEN 'project' ELSE 'conversation' END AS tracking_kind,
            CASE WHEN ap.path IS NOT NULL THEN ap.name WHEN ac.title<>'' THEN ac.title
                 WHEN p.project<>'' THEN p.project ELSE '单独对话' END AS project_name,
            CASE WHEN a.identity='' THEN f.upload_state
                 WHEN (a.identity, p.fingerprint) IN (SELECT identity, fingerprint FROM server_receipts) THEN 'uploaded'
                 ELSE 'pending' END AS upload_state,
            row_number() OVER (PARTITION BY p.fingerprint ORDER BY p.ts_ms, p.id) AS rn
        FROM tracked JOIN prompts p USING(id) JOIN fingerprints f USING(fingerprint) JOIN active_target a
        LEFT JOIN allowed_projects ap ON ap.path=p.project
        LEFT JOIN allowed_conversations ac ON ac.session_id=p.session_id),
    visible AS (
        SELECT *, CASE WHEN withdrawn THEN 'withdrawn' WHEN excluded THEN 'excluded'
                       WHEN upload_state='uncertain' THEN 'uncertain' WHEN rn>1 THEN 'duplicate'
                       WHEN upload_state='uploaded' THEN 'uploaded' ELSE 'pending' END AS status
        FROM ranked)
    )";

class StatusView : public ArchiveFixture {
protected:
    void store(std::string_view id, std::string_view fingerprint, std::string_view project, std::string_view session_id,
               Time time) {
        must(db.execute("INSERT OR IGNORE INTO fingerprints(fingerprint,updated_at) VALUES(?1,'')", fingerprint));
        must(db.execute("INSERT INTO prompts VALUES(?1,?2,?3,?4,'','',?5,'','',0,'event')", id, fingerprint, project,
                        session_id, datetime_to_epoch_ms(time)));
    }

    /// Few enough texts, places and times that every combination of them meets.
    void store_random_archive() {
        std::minstd_rand random(1);
        const auto pick = [&](const Texts& choices) { return choices[random() % choices.size()]; };
        const auto any = [&](const char* prefix, unsigned count) { return prefix + std::to_string(random() % count); };
        auto transaction = must(db.begin());
        for (int index = 0; index < 600; ++index) {
            store("p" + std::to_string(index), any("f", 200), pick({shop, notes, "/untracked", ""}), any("s", 4),
                  ago(Hours(static_cast<int>(random() % 9) - 1)));
        }
        for (int index = 0; index < 40; ++index) {
            const auto identity = pick({"me", "other"});
            must(db.execute("UPDATE fingerprints SET excluded=?2, upload_state=?3 WHERE fingerprint=?1", any("f", 200),
                            index % 3 == 0, pick({"uncertain", "uploaded"})));
            must(db.execute("REPLACE INTO server_receipts VALUES(?1,?2,'','')", identity, any("f", 200)));
            must(db.execute("REPLACE INTO server_origins VALUES(?1,?2,?3,?4)", identity, any("f", 200), any("r", 60),
                            any("r", 60)));
            must(db.execute("REPLACE INTO server_withdrawals VALUES(?1,?2,?3,0)", identity,
                            pick({any("p", 600), any("r", 60)}), pick({any("f", 200), any("r", 60)})));
        }
        must(transaction.commit());
    }

    /// Returns the statuses that occurred.
    std::set<std::string> expect_views_to_agree() {
        const std::string select =
            "SELECT status||' '||id||' '||tracking_kind||' '||project_name FROM visible ORDER BY id";
        must(prepare_scope_tables(db, config, now()));
        const auto now_ms = datetime_to_epoch_ms(now());
        const auto expected = must(db.query(plain_view + select, now_ms).all<std::string>());
        EXPECT_EQ(must(db.query(with_status_view(select), now_ms).all<std::string>()), expected);

        std::set<std::string> statuses;
        for (const auto& row : expected) {
            statuses.emplace(split(row, ' ').front());
        }
        return statuses;
    }

    Texts after_pruning(std::string_view columns, std::string_view table) {
        must(prune_store(db, config, now()));
        return rows(columns, fmt::format("{} ORDER BY 1", table));
    }
};

TEST_F(StatusView, AgreesWithThePlainFormForEveryKindOfIdentity) {
    store_random_archive();
    config.projects = {{shop, "Shop", true, 3}, {notes, "Notes", true, all_history}};
    config.conversations = {{"s0", "Talk", true, 5}, {"s1", "", true, 1}, {"s2", "Off", false}};
    EXPECT_THAT(expect_views_to_agree(), ElementsAre("duplicate", "excluded", "pending", "uncertain", "uploaded"));

    config.collector_token = "token";
    must(bind_target(db, config, "me"));
    EXPECT_THAT(expect_views_to_agree(), ElementsAre("duplicate", "excluded", "pending", "uploaded", "withdrawn"));

    config.collector_token = "not confirmed yet";
    EXPECT_THAT(expect_views_to_agree(), ElementsAre("duplicate", "excluded", "pending"));
}

TEST_F(StatusView, PruningTakesOnlyOldUntrackedPromptsAndFingerprintsWithNothingToRemember) {
    config.conversations = {{"talk", "", true, all_history}};
    const auto old = ago(Hours(8 * 24));
    store("in project", "a", shop, "s", old);
    store("in conversation", "b", notes, "talk", old);
    store("recent", "c", notes, "s", ago(Hours(6 * 24)));
    for (const char* name : {"excluded", "forgotten", "receipted", "restored", "uploaded"}) {
        store(name, name, notes, "s", old);
    }
    must(db.execute_batch(R"(
        UPDATE fingerprints SET excluded=1 WHERE fingerprint='excluded';
        UPDATE fingerprints SET decision='manual_allowed' WHERE fingerprint='restored';
        UPDATE fingerprints SET upload_state='uploaded' WHERE fingerprint='uploaded';
        INSERT INTO server_receipts VALUES('anyone','receipted','',''))"));

    EXPECT_THAT(after_pruning("id", "prompts"), ElementsAre("in conversation", "in project", "recent"));
    EXPECT_THAT(after_pruning("fingerprint", "fingerprints"),
                ElementsAre("a", "b", "c", "excluded", "receipted", "restored", "uploaded"));
}

TEST_F(StatusView, PruningSparesPromptsWhileTheTokenIsUnconfirmedOrLost) {
    store("old", "a", notes, "s", ago(Hours(8 * 24)));
    config.collector_token = "token";
    EXPECT_THAT(after_pruning("id", "prompts"), ElementsAre("old"));
    must(bind_target(db, config, "me"));
    config.saved_binding = must(binding_key(config));
    config.collector_token.clear();
    EXPECT_THAT(after_pruning("id", "prompts"), ElementsAre("old"));
    config.collector_token = "token";
    EXPECT_THAT(after_pruning("id", "prompts"), ElementsAre());
}

TEST_F(StatusView, PruningKeepsTheHundredNewestRuns) {
    must(db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 101 UNION SELECT i+1 FROM n WHERE i<205)
                       INSERT INTO runs SELECT i,i,'uploaded',0,'','' FROM n)"));
    EXPECT_THAT(after_pruning("min(id),count(*)", "runs"), ElementsAre("106|100"));
}

}  // namespace
}  // namespace copperleaf::test
