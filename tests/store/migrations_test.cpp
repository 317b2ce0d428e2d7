#include "store/migrations.hpp"

#include "service/scan.hpp"
#include "store/config_storage.hpp"
#include "store/meta.hpp"
#include "store/targets.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

class Migrations : public ArchiveFixture {
protected:
    void start() { must(run_startup_migrations(db, now())); }
};

TEST_F(Migrations, SetTheSyncSwitchesFromTheConfiguration) {
    start();
    EXPECT_TRUE(must(meta_get(db, "config")));

    config.collector_token = "token";
    must(write_config(db, credentials, config));
    start();
    const auto stored = must(load_config(db, credentials));
    EXPECT_TRUE(stored.auto_upload && stored.start_at_login);
    EXPECT_EQ(stored.collector_token, "token");
}

TEST_F(Migrations, MakeSessionsWithExcludedPromptsPrivate) {
    save();
    type({"secret"}, "s1");
    type({"secret"}, "s2");
    type({"plain"}, "s3");
    must(scan_exclusive(service));
    must(db.execute(
        "UPDATE fingerprints SET excluded=fingerprint IN (SELECT fingerprint FROM prompts WHERE content='secret')"));
    start();
    EXPECT_THAT(rows("session_id", "keyword_sessions ORDER BY 1"), ElementsAre("s1", "s2"));
}

TEST_F(Migrations, ExplainRunsThatNeverEnded) {
    must(db.execute(R"(INSERT INTO runs VALUES
        ('1','','uncertain',0,'','https://x/WIKI/1'),('2','','uncertain',0,'',''),('3','','uploaded',1,'kept',''))"));
    start();
    EXPECT_THAT(
        rows("status,message", "runs ORDER BY id"),
        ElementsAre(StartsWith("uncertain|旧版目标"), StartsWith("uncertain|上次同步未收到完整回执"), "uploaded|kept"));
}

TEST_F(Migrations, WidenWindowsToTheOldestPromptThatStillWaits) {
    save();
    type({"excluded", "sent", "withdrawn", "waiting", "later"});
    must(scan_exclusive(service));
    exclude("excluded");
    must(db.execute_batch(R"(
        INSERT INTO server_receipts SELECT 'me',fingerprint,id,'' FROM prompts WHERE content='sent';
        INSERT INTO server_withdrawals SELECT 'me',id,'',1 FROM prompts WHERE content='withdrawn')"));

    advance(absl::Hours(10 * 24));
    config.collector_token = "token";
    config.projects[0].lookback_hours = 24;
    must(write_config(db, credentials, config));
    must(meta_set(db, "server_binding", must(binding_key(config))));
    must(meta_set(db, "server_identity", "me"));
    EXPECT_THAT(listed(), ElementsAre());

    start();
    EXPECT_THAT(listed(), ElementsAre("waiting", "later"));
}

}  // namespace
}  // namespace copperleaf::test
