#include "scanner/recleaning.hpp"

#include "store/inheritance.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using testing::ElementsAre;

class Recleaning : public ArchiveFixture {
protected:
    PromptValues prompt_with(const std::string& content, const std::string& id = {}) const {
        PromptValues prompt{id, prompt_fingerprint(shop, content), shop, "s1", "title", content, "event", now()};
        prompt.id = id.empty() ? record_id_from_text(prompt, now_rfc3339(now())) : id;
        return prompt;
    }

    /// `state` is the fingerprint's excluded, upload state and decision, as SQL.
    void store(const PromptValues& prompt, std::string_view state = "0,'pending',''") {
        must(db.execute(fmt::format("INSERT INTO fingerprints(excluded,upload_state,decision,fingerprint,updated_at) "
                                    "VALUES({},?1,'')",
                                    state),
                        prompt.fingerprint));
        must(db.execute("INSERT INTO prompts VALUES(?1,?2,?3,'s1','title',?4,?5,?6,'',0,'event')", prompt.id,
                        prompt.fingerprint, shop, now_rfc3339(now()), datetime_to_epoch_ms(now()), prompt.content));
    }

    Texts stored(std::string_view columns) {
        return rows(columns, "prompts JOIN fingerprints USING(fingerprint) ORDER BY 1");
    }

    const PromptValues raw = prompt_with(with_browser_context("请求"));
    const PromptValues cleaned = prompt_with("请求");
};

TEST_F(Recleaning, MovesAPromptWithItsReceiptsToItsCleanedText) {
    store(raw);
    must(db.execute("INSERT INTO server_receipts VALUES('me',?1,'remote id','')", raw.fingerprint));
    must(db.execute("INSERT INTO server_origins VALUES('me',?1,'remote id','remote fingerprint')", raw.fingerprint));

    EXPECT_EQ(must(reclean_stored_prompts(db, now())), 1U);
    EXPECT_THAT(stored("id,fingerprint,content,preview,chars"),
                ElementsAre(cleaned.id + "|" + cleaned.fingerprint + "|请求|请求|2"));
    EXPECT_THAT(rows("r.id,remote_fingerprint",
                     "prompts JOIN server_receipts r USING(fingerprint) JOIN server_origins USING(fingerprint)"),
                ElementsAre("remote id|remote fingerprint"));
}

TEST_F(Recleaning, LeadsFromTheIdOfTheUncleanedFormToTheCleanedOne) {
    store(raw);
    must(reclean_stored_prompts(db, now()));
    EXPECT_EQ(must(current_id(db, raw.id)), cleaned.id);
    EXPECT_EQ(must(current_id(db, "no such id")), "no such id");
}

TEST_F(Recleaning, KeepsAnIdOfCodexAndLeavesOtherTextsAlone) {
    store(prompt_with(raw.content, "own id"));
    for (const std::string& text :
         {"about " + raw.content, with_browser_context(" "), {"<in-app-browser-context>open"}}) {
        store(prompt_with(text));
    }
    EXPECT_EQ(must(reclean_stored_prompts(db, now())), 1U);
    EXPECT_EQ(id_of("请求"), "own id");
    EXPECT_EQ(must(reclean_stored_prompts(db, now())), 0U);
}

TEST_F(Recleaning, MergesWhatIsKnownOfBothForms) {
    const std::array<const char*, 3> cases[] = {
        {"1,'pending','keyword'", "0,'uploaded','manual_allowed'", "1|uploaded|keyword"},
        {"0,'uploaded','manual_allowed'", "1,'uncertain','manual_excluded'", "1|uncertain|manual_excluded"},
        {"0,'pending','manual_allowed'", "0,'pending',''", "0|pending|manual_allowed"},
    };
    for (const auto& [raw_state, cleaned_state, merged] : cases) {
        must(db.execute_batch("DELETE FROM prompts; DELETE FROM fingerprints"));
        store(raw, raw_state);
        store(cleaned, cleaned_state);
        must(reclean_stored_prompts(db, now()));
        EXPECT_THAT(stored("excluded,upload_state,decision"), ElementsAre(merged));
    }
}

TEST_F(Recleaning, ChangesNothingOnAConflictOrAFailure) {
    store(raw);
    refuse("UPDATE ON prompts");
    EXPECT_FALSE(reclean_stored_prompts(db, now()));
    EXPECT_THAT(rows("fingerprint", "fingerprints"), ElementsAre(raw.fingerprint));

    store(prompt_with("another text", cleaned.id));
    EXPECT_EQ(error_of(reclean_stored_prompts(db, now())), "净化浏览器上下文时发现记录 ID 冲突，原记录已保留");
    EXPECT_THAT(stored("content"), ElementsAre(raw.content, "another text"));
}

TEST_F(Recleaning, FindsTheEarlierFormOfAPromptThatIsReadAgain) {
    for (const std::string& stored_id : {raw.id, cleaned.id}) {
        must(db.execute_batch("DELETE FROM prompts; DELETE FROM fingerprints"));
        store(prompt_with(raw.content, stored_id), "1,'pending','keyword'");
        EXPECT_FALSE(must(reclean_earlier_form(db, prompt_with("another request"), now())));
        EXPECT_TRUE(must(reclean_earlier_form(db, cleaned, now())));
        EXPECT_THAT(stored("id,content,decision"), ElementsAre(cleaned.id + "|请求|keyword"));
    }
}

}  // namespace
}  // namespace copperleaf::test
