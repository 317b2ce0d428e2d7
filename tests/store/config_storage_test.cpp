/*
 * Checks that a server address in the database and a token in the credential store stay a matching
 * pair, although the two stores cannot be changed in one step. A binding kept in the meta table
 * ties the token to its server, and loading leaves out a token that does not fit. The tests write
 * through write(), disturb one of the stores by a refusal or a hook that runs during the write,
 * and read back with stored_pair().
 */
#include "store/config_storage.hpp"

#include "store/database.hpp"
#include "store/meta.hpp"
#include "store/targets.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using Refuse = MemoryCredentialStore::Refuse;

class ConfigStorage : public ArchiveFixture {
protected:
    // Changes the fixture's config even when the write fails, so a test of what was kept has to
    // load it again with stored_pair().
    Result<void> write(const char* server_url, const char* token) {
        config.server_url = server_url;
        config.collector_token = token;
        return write_config(db, credentials, config);
    }

    std::string stored_pair() {
        const auto loaded = must(load_config(db, credentials));
        return loaded.server_url + " " + loaded.collector_token;
    }

    void forget_binding() { must(db.execute("DELETE FROM meta WHERE key='token_binding'")); }

    std::string stored_text() { return must(meta_get(db, "config")).value_or(""); }
};

TEST_F(ConfigStorage, KeepsTheTokenInTheCredentialStoreAlone) {
    EXPECT_EQ(must(load_config(db, credentials)), default_config());
    EXPECT_EQ(stored_text(), "");

    must(write("https://a/", "secret"));
    EXPECT_EQ(stored_pair(), "https://a/ secret");
    EXPECT_THAT(stored_text(), HasSubstr(R"("collector_token":"","token_configured":true)"));
    EXPECT_EQ(must(read_config_at(service.db_path(), credentials)), without_token(config));

    // Saving an empty token removes the entry from the credential store; no empty entry stays
    // behind.
    must(write("https://a/", ""));
    EXPECT_EQ(must(credentials.read()), std::nullopt);
}

TEST_F(ConfigStorage, MovesATokenOutOfAnOldRecord) {
    must(meta_set(db, "config", R"({"server_url":"https://a/","collector_token":"secret"})"));
    const auto at_start = must(load_config_without_token(db));
    EXPECT_EQ(at_start.collector_token, "");
    must(write_config_keeping_token(db, at_start));
    // The write above is given no credential store, so it can only carry the token along in the
    // database. The load inside stored_pair() is what moves it, which is why the two checks below
    // come after this line.
    EXPECT_EQ(stored_pair(), "https://a/ secret");
    EXPECT_THAT(stored_text(), Not(HasSubstr("secret")));
    EXPECT_EQ(must(credentials.read()), "secret");
}

TEST_F(ConfigStorage, ReportsADamagedRecordAndLeavesItAlone) {
    must(meta_set(db, "config", "{broken"));
    EXPECT_EQ(error_of(load_config(db, credentials)), "本地配置格式无效");
    EXPECT_EQ(stored_text(), "{broken");
}

TEST_F(ConfigStorage, IsAsItWasAfterAFailedWrite) {
    must(write("https://old/", "old"));

    credentials.refuse(Refuse::writes);
    EXPECT_FALSE(write("https://new/", "new"));
    credentials.refuse(Refuse::nothing);
    EXPECT_EQ(stored_pair(), "https://old/ old");

    // Here the store has taken the token and then reports an error. Only "new" fails, so that
    // putting "old" back can succeed.
    credentials.after_write = [](const std::string& token) {
        return token == "new" ? fail("timed out") : Result<void>();
    };
    EXPECT_EQ(error_of(write("https://new/", "new")), "timed out");
    EXPECT_EQ(stored_pair(), "https://old/ old");

    refuse("UPDATE ON meta");
    // The third failure is in the database. The token differs from "new" because the hook above is
    // still set and would fail first.
    EXPECT_FALSE(write("https://new/", "another"));
    EXPECT_EQ(stored_pair(), "https://old/ old");
}

TEST_F(ConfigStorage, NeverPairsATokenWithAnotherServerEvenForAMoment) {
    for (const bool earlier_version : {false, true}) {
        // Replaces the hook of the round before, which refers to an after_a_crash that no longer
        // exists.
        credentials.after_write = [](const auto& /*token*/) { return Result<void>(); };
        must(write("https://old/", "old"));
        if (earlier_version) {
            forget_binding();
        }
        Texts after_a_crash;
        // Loads in the middle of the write, as a start after a crash at this point would. The new
        // token is already stored but the record still names the old server, so the pair has to
        // come back without a token.
        credentials.after_write = [&](const auto& /*token*/) {
            after_a_crash.push_back(stored_pair());
            return Result<void>();
        };
        must(write("https://new/", "new"));
        EXPECT_THAT(after_a_crash, testing::ElementsAre("https://old/ "));
        EXPECT_EQ(stored_pair(), "https://new/ new");
    }
}

TEST_F(ConfigStorage, TakesOverTheTokenOfAVersionThatStoredNoBinding) {
    struct Case {
        const char* record;
        const char* confirmed_token;  ///< with https://a/
        const char* loaded;
    };
    for (const auto& [record, confirmed_token, loaded] : {
             Case{R"({"server_url":"https://a/","token_configured":true})", nullptr, "https://a/ secret"},
             Case{R"({"server_url":"https://a/","token_configured":true})", "secret", "https://a/ secret"},
             // As such a version left it after a start at which the keyring seemed to have no entry.
             Case{R"({"server_url":"https://a/"})", "secret", "https://a/ secret"},
             Case{R"({"server_url":"https://b/"})", "secret", "https://b/ "},
             Case{R"({"server_url":"https://b/"})", nullptr, "https://b/ "},
             // And after one more, at which the entry was back.
             Case{R"({"server_url":"https://b/","token_configured":true})", "secret", "https://b/ "},
         }) {
        SCOPED_TRACE(record);
        must(db.execute("DELETE FROM meta"));
        must(meta_set(db, "config", record));
        if (confirmed_token != nullptr) {
            must(bind_target(db, {.server_url = "https://a/", .collector_token = confirmed_token}, "me"));
        }
        must(credentials.remove());
        must(write_config_keeping_token(db, must(load_config(db, credentials))));

        must(credentials.write("secret"));
        EXPECT_EQ(stored_pair(), loaded);
        // A token that differs from the one taken over is not accepted in its place.
        must(credentials.write("another"));
        EXPECT_THAT(stored_pair(), Not(HasSubstr("another")));
    }
}

TEST_F(ConfigStorage, NeedsNoKeyringUntilATokenIsSaved) {
    credentials.refuse(Refuse::everything);
    must(write("https://a/", ""));
    EXPECT_EQ(stored_pair(), "https://a/ ");
    EXPECT_EQ(error_of(write("https://b/", "secret")), MemoryCredentialStore::refusal);
    EXPECT_EQ(stored_pair(), "https://a/ ");

    credentials.refuse(Refuse::nothing);
    must(write("https://b/", "secret"));
    // With a token on record, an unreachable keyring is an error and not an empty token; the load
    // without a token still works.
    credentials.refuse(Refuse::everything);
    EXPECT_EQ(error_of(load_config(db, credentials)), MemoryCredentialStore::refusal);
    EXPECT_EQ(must(load_config_without_token(db)).server_url, "https://b/");
}

}  // namespace
}  // namespace copperleaf::test
