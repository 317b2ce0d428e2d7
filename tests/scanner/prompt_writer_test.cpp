#include "scanner/prompt_writer.hpp"

#include "store/database.hpp"
#include "store/meta.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using Writing = ArchiveFixture;

TEST_F(Writing, LetsOthersWriteWhileALargeFileIsRead) {
    auto other = must(open_database(service.db_path()));
    ScanSummary summary;
    PromptWriter writer(db, now(), summary);
    must(writer.write_file("large", [&](const PromptSink& sink) -> Result<Cursor> {
        for (const char* name : {"a", "b", "c"}) {
            TRY(sink({name, name, shop, "s1", "title", repeat(name, 3'000'000), "event", absl::FromUnixMillis(7)}));
            TRY(meta_set(other, "written meanwhile", name));
        }
        return Cursor();
    }));
    must(writer.flush());
    EXPECT_THAT(rows("id,session_title,ts_ms,chars,source", "prompts ORDER BY rowid"),
                testing::ElementsAre("a|title|7|3000000|event", "b|title|7|3000000|event", "c|title|7|3000000|event"));
}

}  // namespace
}  // namespace copperleaf::test
