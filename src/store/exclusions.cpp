#include "store/exclusions.hpp"

#include "base/json.hpp"

namespace copperleaf {
namespace {

constexpr std::size_t max_ids = 1000;

constexpr auto mark_sessions_of_prompt = R"(
    INSERT OR IGNORE INTO keyword_sessions
    SELECT DISTINCT session_id FROM prompts WHERE fingerprint=(SELECT fingerprint FROM prompts WHERE id=?1))";

constexpr auto decide = R"(
    UPDATE fingerprints SET excluded=?1, updated_at=?2,
        decision=CASE WHEN ?1=0 THEN 'manual_allowed' WHEN decision='keyword' THEN 'keyword' ELSE 'manual_excluded' END
    WHERE fingerprint=(SELECT fingerprint FROM prompts WHERE id=?3))";

}  // namespace

Result<void> set_prompts_excluded(Connection& db, std::span<const std::string> ids, bool excluded, Time now) {
    if (ids.size() > max_ids) {
        return fail("一次最多修改 1000 条记录");
    }
    TRY_ASSIGN(auto transaction, db.begin());
    for (const auto& id : ids) {
        if (excluded) {
            TRY(db.execute(mark_sessions_of_prompt, id));
        }
        TRY(db.execute(decide, excluded, now_rfc3339(now), id));
    }
    return transaction.commit();
}

Result<void> mark_private_sessions(Connection& db) {
    return db.execute(R"(
        INSERT OR IGNORE INTO keyword_sessions
        SELECT DISTINCT p.session_id FROM fingerprints f CROSS JOIN prompts p USING(fingerprint) WHERE f.excluded=1)");
}

Result<bool> is_excluded(Connection& db, std::string_view fingerprint) {
    return db.query("SELECT EXISTS(SELECT 1 FROM fingerprints WHERE fingerprint=?1 AND excluded=1)", fingerprint)
        .one<bool>();
}

Result<bool> is_keyword_session(Connection& db, std::string_view session_id) {
    return db.query("SELECT EXISTS(SELECT 1 FROM keyword_sessions WHERE session_id=?1)", session_id).one<bool>();
}

Result<bool> is_kept_back(Connection& db, std::string_view id, const std::set<std::string>& fingerprints) {
    constexpr auto select = R"(
        SELECT EXISTS(SELECT 1 FROM active_target CROSS JOIN server_withdrawals USING(identity) WHERE id=?1)
            OR EXISTS(SELECT 1 FROM json_each(?2) WHERE value IN withdrawn_fingerprints
                          OR EXISTS(SELECT 1 FROM fingerprints WHERE fingerprint=value AND excluded=1)))";
    const json::array listed(fingerprints.begin(), fingerprints.end());
    return db.query(select, id, json::serialize(listed)).one<bool>();
}

Result<void> for_each_kept_back_text(
    Connection& db, const std::function<Result<void>(std::string_view project, std::string_view content)>& visit) {
    constexpr auto select = R"(
        SELECT project,content FROM prompts
        WHERE fingerprint IN withdrawn_fingerprints OR id IN (SELECT id FROM active_target CROSS JOIN server_withdrawals USING(identity))
           OR fingerprint IN (SELECT fingerprint FROM fingerprints WHERE excluded=1))";
    return db.query(select).for_each([&](const Row& row) {
        std::string project;
        std::string content;
        return row.read(project, content).and_then([&] { return visit(project, content); });
    });
}

}  // namespace copperleaf
