#include "service/scan.hpp"

#include "service/upload.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAre;

constexpr auto metadata = "api/collector/metadata";

class ScanWithServer : public SyncFixture {
protected:
    Texts warnings() { return must(scan_exclusive(service)).warnings; }
};

TEST_F(ScanWithServer, NeverContactsItWithoutAToken) {
    must(credentials.remove());
    type({"a", "b"});
    EXPECT_THAT(warnings(), IsEmpty());
    EXPECT_EQ(service.read_status_message(), "扫描完成，新增 2 条，净化 0 条");
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(ScanWithServer, SucceedsWhateverTheServerDoes) {
    type({"a"});
    server.misbehave("", {.delivery = Delivery::dropped});
    EXPECT_THAT(warnings(), ElementsAre("撤回状态尚未同步：无法连接服务端，请检查网址和网络"));
    EXPECT_EQ(service.read_status_message(), "扫描完成，新增 1 条，净化 0 条；1 条提示需查看");

    server.behave();
    server.misbehave("api/collector/withdrawals", {.status = 404});
    must(upload_exclusive(service));
    EXPECT_THAT(warnings(), ElementsAre("撤回状态尚未同步：服务端暂不支持撤回同步，已继续本机采集"));
    EXPECT_EQ(server.source_types().size(), 1U);
}

TEST_F(ScanWithServer, ScansAgainWhenTheAccountBringsAnOlderWindow) {
    config.projects[0].lookback_hours = 2;
    save();
    must(scan_exclusive(service));
    type({"typed under the old token"});

    advance(absl::Hours(5));
    server.add_token("renewed", StandInServer::owner);
    config.collector_token = "renewed";
    save();
    const auto summary = must(scan_exclusive(service));
    EXPECT_EQ(std::pair(summary.files, summary.added), std::pair(2UL, 1UL));
    EXPECT_THAT(listed(), ElementsAre("typed under the old token"));
}

TEST_F(ScanWithServer, ReportsEachSourceTypeOnceAndAgainWhenItChanges) {
    config.conversations = {{"s1", "", true, all_history}};
    save();
    type({"twice", "twice", "withdrawn"});
    type({"other"}, "s2");
    must(upload_exclusive(service));
    server.withdraw(id_of("withdrawn"));
    type({"not uploaded"});
    must(scan_exclusive(service));
    must(scan_exclusive(service));
    EXPECT_THAT(server.source_types(),
                UnorderedElementsAre(Pair(id_of("twice"), "project"), Pair(id_of("other"), "project")));
    EXPECT_EQ(server.requests(metadata).size(), 1U);

    config.projects.clear();
    save();
    must(scan_exclusive(service));
    EXPECT_EQ(server.requests(metadata).back().body,
              fmt::format(R"({{"items":[{{"fingerprint":"{}","id":"{}","tracking_kind":"conversation"}}]}})",
                          on_server("fingerprint").at(0), id_of("twice")));
}

TEST_F(ScanWithServer, ReportsInBatchesAndKeepsThoseThatWereConfirmed) {
    for (int index = 0; index < 450; ++index) {
        type({std::to_string(index)});
    }
    must(upload_exclusive(service));
    server.misbehave(metadata, {.status = 500, .from = 2, .times = 1});
    EXPECT_EQ(warnings().size(), 1U);
    EXPECT_THAT(warnings(), IsEmpty());

    std::vector<std::size_t> sizes;
    for (const auto& request : server.requests(metadata)) {
        sizes.push_back(must(parse_json(request.body)).at("items").as_array().size());
    }
    EXPECT_THAT(sizes, ElementsAre(200, 200, 200, 50));
    EXPECT_EQ(server.source_types().size(), 450U);
}

TEST_F(ScanWithServer, RecordsNoSourceTypeThatWasNotConfirmed) {
    type({"a"});
    must(upload_exclusive(service));
    const auto* unconfirmed = "服务端未完整确认来源类型，未标记成功";
    const std::pair<Fault, std::string> cases[] = {
        {{.delivery = Delivery::dropped}, "来源类型尚未收到回执，后续扫描会重试；未上传新正文"},
        {{.delivery = Delivery::cut}, "来源类型回执不完整，未标记成功"},
        {{.body = repeat(" ", 16'385)}, "来源类型回执过大，未标记成功"},
        {{.body = "<html>"}, "来源类型回执无效，未标记成功"},
        {{.body = R"({"ok":true,"updated":0})"}, unconfirmed},
        {{.body = R"({"ok":true,"updated":1.0})"}, unconfirmed},
        {{.body = R"({"ok":"true","updated":1})"}, unconfirmed},
    };
    for (const auto& [fault, error] : cases) {
        server.misbehave(metadata, fault);
        EXPECT_THAT(warnings(), ElementsAre("已收录记录的来源类型尚未同步：" + error));
    }
    EXPECT_THAT(rows("remote_id", "server_metadata_receipts"), IsEmpty());
}

}  // namespace
}  // namespace copperleaf::test
