/*
 * Checks opening, upgrading, typed reads and locking of the database. The upgrade tests put an
 * older layout or older content into the open database and open the same path again, since opening
 * is what does the conversion.
 */
#include "store/database.hpp"

#include <thread>

#include "store/meta.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using testing::ElementsAre;
using Database = ArchiveFixture;

TEST_F(Database, SaysWhenItCannotBeOpened) {
    EXPECT_EQ(error_of(open_database(folder.path())), "无法打开本地记录数据库");
    // The explicit length keeps the NUL inside the name. Cut off at the NUL, the path would create
    // a database called "a", which the next check rules out.
    EXPECT_EQ(error_of(open_database(folder / std::string("a\0b", 3))), "无法打开本地记录数据库");
    EXPECT_FALSE(fs::exists(folder / "a"));
}

TEST_F(Database, TakesOldExclusionsForTheUsersOwn) {
    must(db.execute_batch(R"(
        ALTER TABLE fingerprints DROP COLUMN decision;
        INSERT INTO fingerprints VALUES('a',1,'pending',''),('b',0,'pending',''))"));
    db = must(open_database(service.db_path()));
    EXPECT_THAT(rows("fingerprint,decision", "fingerprints"), ElementsAre("a|manual_excluded", "b|"));
}

TEST_F(Database, DerivesOriginsFromOldReceiptsOnce) {
    // Emptying meta makes the next opening derive origins again. For "me", raw and cleaned share
    // id1 and only cleaned has a prompt, so raw becomes the origin of both. The twins share id2
    // but both have prompts, so each stays its own origin. The receipt added after the first
    // opening gets none.
    must(db.execute_batch(R"(
        DELETE FROM meta;
        INSERT INTO fingerprints(fingerprint,updated_at) VALUES('cleaned',''),('twin1',''),('twin2','');
        INSERT INTO prompts SELECT fingerprint,fingerprint,'','','','',0,'','',0,'' FROM fingerprints;
        INSERT INTO server_receipts VALUES
            ('me','raw','id1',''),('me','cleaned','id1',''),('me','twin1','id2',''),('me','twin2','id2',''),
            ('me','single','id3',''),('other','cleaned','id1',''))"));
    must(open_database(service.db_path()));
    must(db.execute("INSERT INTO server_receipts VALUES('me','later','id4','')"));
    must(open_database(service.db_path()));
    EXPECT_THAT(rows("identity,fingerprint,remote_id,remote_fingerprint", "server_origins ORDER BY 1"),
                ElementsAre("me|cleaned|id1|raw", "me|raw|id1|raw", "me|single|id3|single", "me|twin1|id2|twin1",
                            "me|twin2|id2|twin2", "other|cleaned|id1|cleaned"));
}

TEST_F(Database, ReadsNothingAsAnotherType) {
    EXPECT_FALSE(db.query("SELECT -1").one<std::uint64_t>());
    EXPECT_FALSE(db.query("SELECT '1'").one<std::int64_t>());
    EXPECT_FALSE(db.query("SELECT NULL").one<std::string>());
    EXPECT_FALSE(db.query("SELECT CAST(x'ff' AS TEXT)").one<std::string>());
    EXPECT_FALSE(db.execute("SELECT ?1"));
    // A default string_view has a null data pointer and must still be bound as empty text, not as
    // NULL.
    EXPECT_EQ(must(db.query("SELECT typeof(?1)", std::string_view()).one<std::string>()), "text");
}

TEST_F(Database, LetsTransactionsThatReadThenWriteWaitForEachOther) {
    constexpr int rounds = 50;
    const auto increment = [&] {
        auto own = must(open_database(service.db_path()));
        for (int round = 0; round < rounds; ++round) {
            auto transaction = must(own.begin());
            const auto count = must(meta_get(own, "count")).value_or("");
            // Gives the other thread a chance to run between read and write. If both read the same
            // count, one "+" would be lost and the total would fall short of 100.
            std::this_thread::yield();
            EXPECT_EQ(error_of(meta_set(own, "count", count + "+")), no_error);
            must(transaction.commit());
        }
    };
    {
        // Joined at the end of this block, so both threads have finished before the count is read.
        const std::jthread other(increment);
        increment();
    }
    EXPECT_EQ(must(meta_get(db, "count")), repeat("+", 2 * rounds));
}

}  // namespace
}  // namespace copperleaf::test
