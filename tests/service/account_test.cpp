#include "service/account.hpp"

#include "service/upload.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using testing::ElementsAre;
using ServerAccount = SyncFixture;

TEST_F(ServerAccount, IsCheckedWithoutUploading) {
    type({"a"});
    EXPECT_EQ(must(check_server(service)).message, "服务端连接成功，已同步撤回状态；尚未上传正文");
    server.misbehave("api/collector/withdrawals", {.status = 404});
    EXPECT_EQ(must(check_server(service)).message, "服务端连接成功，但暂不支持撤回状态同步；尚未上传正文");
    server.revoke_token(StandInServer::token);
    EXPECT_EQ(error_of(check_server(service)), "个人采集密钥无效、已重置或账号已停用，请更新本人密钥");
    EXPECT_FALSE(service.busy());
    EXPECT_THAT(on_server(), ElementsAre());
}

TEST_F(ServerAccount, OpensTheWithdrawalOfAPromptByTheServersId) {
    const auto* no_receipt = "这条记录没有当前账号的上传回执，请先检查服务端连接";
    type({"a"});
    must(upload_exclusive(service));
    const auto id = id_of("a");

    Texts opened;
    FakeOpener opener;
    opener.on_open = [&](const std::string& address) {
        opened.push_back(address);
        return Result<void>();
    };
    must(open_document(service, opener));
    must(db.execute("UPDATE server_origins SET remote_id='a b&c'"));
    must(open_withdrawal(service, opener, id));
    must(db.execute("DELETE FROM server_origins"));
    must(open_withdrawal(service, opener, id));
    EXPECT_THAT(opened, ElementsAre(server.url(), server.url() + "#mine?withdraw=a+b%26c",
                                    server.url() + "#mine?withdraw=" + id));

    opener.on_open = [](const auto& /*address*/) { return fail("no browser"); };
    EXPECT_EQ(error_of(open_document(service, opener)), "无法打开服务端工作台");
    EXPECT_EQ(error_of(open_withdrawal(service, opener, id)), "无法打开网站撤回入口");
    EXPECT_EQ(error_of(open_withdrawal(service, opener, "")), "提示词 ID 无效");
    EXPECT_EQ(error_of(open_withdrawal(service, opener, "unknown")), no_receipt);
    config.collector_token = "of-another-account";
    save();
    EXPECT_EQ(error_of(open_withdrawal(service, opener, id)), no_receipt);
}

}  // namespace
}  // namespace copperleaf::test
