#include "server/withdrawals.hpp"

#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

class Withdrawals : public SyncFixture {
protected:
    Result<WithdrawalSync> sync() {
        auto client = must(collector_client(config));
        return sync_withdrawals(db, client, "me");
    }

    void withdraw_many(int count) {
        for (int index = 0; index < count; ++index) {
            server.withdraw(fmt::format("id{}", index), fmt::format("fingerprint{}", index));
        }
    }

    /// "entries|cursor"
    std::string stored() {
        return rows("count(*),after_seq", "server_withdrawals JOIN server_withdrawal_cursors USING(identity)").at(0);
    }
};

std::string entry(const std::string& seq, const std::string& id = "i", const std::string& fingerprint = "f") {
    return fmt::format(R"({{"id":"{}","fingerprint":"{}","seq":{}}})", id, fingerprint, seq);
}

Fault page(const std::string& items, int next_after, bool has_more = false) {
    return {.body = fmt::format(R"({{"items":[{}],"next_after":{},"has_more":{}}})", items, next_after, has_more)};
}

TEST_F(Withdrawals, AreFollowedTenPagesAtATime) {
    withdraw_many(2001);
    EXPECT_EQ(error_of(sync()), "撤回状态仍在分批同步，请再次扫描后重试上传；本机采集已保留");
    EXPECT_EQ(stored(), "2000|2000");
    EXPECT_EQ(must(sync()), WithdrawalSync::synced);
    EXPECT_EQ(stored(), "2001|2001");
    EXPECT_EQ(server.requests().back().query, "after=2000&limit=200");
}

TEST_F(Withdrawals, KeepEarlierPagesWhenTheServerTurnsOutToHaveNoLog) {
    withdraw_many(201);
    server.misbehave("", {.status = 404, .from = 2});
    EXPECT_EQ(must(sync()), WithdrawalSync::not_supported);
    EXPECT_EQ(stored(), "200|200");
}

TEST_F(Withdrawals, NeverAdvancePastAPageThatIsNotSound) {
    withdraw_many(1);
    must(sync());
    const auto* invalid = "撤回状态回执无效，未推进同步进度";
    const auto* bad_entry = "撤回同步记录无效，未推进同步进度";
    const auto empty = page("", 1).body.value();
    const std::pair<Fault, const char*> cases[] = {
        {{.delivery = Delivery::dropped}, "撤回状态尚未同步，请检查网络；本机采集仍可使用"},
        {{.status = 429}, "服务端正在限流，请稍后重试"},
        {{.delivery = Delivery::cut}, "撤回状态回执不完整，未推进同步进度"},
        {{.body = empty + repeat(" ", 262'144 - empty.size())}, no_error},
        {{.body = empty + repeat(" ", 262'145 - empty.size())}, "撤回状态回执过大，未推进同步进度"},
        {{.body = R"({"items":[],"next_after":1})"}, invalid},
        {page(entry("5.0"), 5), invalid},
        {page("", 0), "撤回同步回执超出范围"},
        {page(repeat(entry("2") + ",", 200) + entry("2"), 2), "撤回同步回执超出范围"},
        {page(entry("1"), 1), bad_entry},
        {page(entry("2") + "," + entry("2"), 2), bad_entry},
        {page(entry("3"), 2), bad_entry},
        {page(entry("2", repeat("i", 1025)), 2), bad_entry},
        {page(entry("2", "i", repeat("指", 43)), 2), bad_entry},
        {page(entry("2", ""), 2), bad_entry},
        {page(entry("2"), 3), "撤回同步游标跳过了记录，未推进同步进度"},
        {page("", 1, true), "撤回同步进度未前进"},
    };
    for (const auto& [fault, error] : cases) {
        server.misbehave("", fault);
        EXPECT_EQ(error_of(sync()), error);
        EXPECT_EQ(stored(), "1|1") << error;
    }

    must(db.execute("UPDATE server_withdrawal_cursors SET after_seq=-1"));
    EXPECT_EQ(error_of(sync()), "撤回同步游标无效");
}

}  // namespace
}  // namespace copperleaf::test
