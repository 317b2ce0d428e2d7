#include "service/settings.hpp"

#include "service/scan.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using testing::ElementsAre;

class Settings : public ArchiveFixture {
protected:
    Result<AppConfig> save_with(const char* server_url, const char* token) {
        config.server_url = server_url;
        config.collector_token = token;
        return save_config_blocking(service, login_item, config);
    }

    bool starts_at_login() { return must(login_item.is_registered()); }

    MemoryLoginItem login_item;
};

TEST_F(Settings, KeepTheStoredTokenForTheSameServerOnly) {
    const auto saved = must(save_with("https://a.example/", "secret"));
    EXPECT_EQ(saved.collector_token, "");
    EXPECT_TRUE(saved.token_configured && saved.auto_upload);
    EXPECT_EQ(must(get_config_blocking(service)), saved);

    EXPECT_EQ(must(save_with("https://A.example", "")), saved);
    EXPECT_EQ(error_of(save_with("https://b.example/", "")),
              "更换服务端网址后，请重新填写本人的采集密钥；旧设置未更改");
    EXPECT_EQ(must(get_config_blocking(service)), saved);

    must(save_with("https://b.example/", "another"));
    EXPECT_EQ(must(credentials.read()), "another");
}

TEST_F(Settings, NeedTheKeyringForANewTokenAlone) {
    auto saved = must(save_with("https://a.example/", "secret"));
    credentials.locked = true;
    saved.excluded_keywords = config.excluded_keywords = {"private"};
    EXPECT_EQ(must(save_with("https://a.example/", "")), saved);
    must(set_auto_install_updates(service, true));
    EXPECT_THAT(error_of(save_with("https://b.example/", "")), testing::StartsWith("更换服务端网址后"));
    EXPECT_EQ(credentials.dialogs, 0);

    EXPECT_EQ(error_of(save_with("https://b.example/", "another")), MemoryCredentialStore::locked_message);
    EXPECT_EQ(must(get_config_blocking(service)), saved);
    EXPECT_TRUE(starts_at_login());

    credentials.answer_dialog = [] { return true; };
    must(save_with("https://b.example/", "another"));
    EXPECT_EQ(must(credentials.read()), "another");
    EXPECT_EQ(credentials.dialogs, 2);
}

TEST_F(Settings, AskForATokenThatIsLost) {
    must(save_with("https://a.example/", "secret"));
    must(credentials.remove());
    EXPECT_FALSE(must(get_config_blocking(service)).token_configured);
    EXPECT_TRUE(must(save_with("https://a.example/", "secret")).token_configured);
    EXPECT_EQ(must(credentials.read()), "secret");

    must(credentials.remove());
    EXPECT_FALSE(must(save_with("https://b.example/", "")).auto_upload);
    EXPECT_FALSE(starts_at_login());
}

TEST_F(Settings, TakeEffectAtOnce) {
    save();
    type({"a secret", "plain"});
    must(scan_exclusive(service));
    service.take_sync_request();

    config.excluded_keywords = {"SECRET"};
    save();
    EXPECT_THAT(listed("excluded"), ElementsAre("a secret"));
    EXPECT_TRUE(service.sync_requested());
    EXPECT_EQ(service.read_status_message(), "设置已保存；配置完成后自动增量同步");
}

TEST_F(Settings, StartTheProgramAtLoginExactlyWhenItSyncs) {
    must(save_with("https://a.example/", ""));
    EXPECT_FALSE(starts_at_login());
    EXPECT_EQ(error_of(save_with("no address", "secret")), "服务端地址无效");
    EXPECT_FALSE(starts_at_login());

    must(save_with("https://a.example/", "secret"));
    must(save_with("https://a.example/", ""));
    EXPECT_TRUE(starts_at_login());

    config.projects[0].enabled = false;
    EXPECT_FALSE(must(save_with("https://a.example/", "")).start_at_login);
    EXPECT_FALSE(starts_at_login());
}

TEST_F(Settings, AreNotSavedWhenTheLoginItemFails) {
    login_item.refuse(MemoryLoginItem::Refuse::everything);
    EXPECT_EQ(error_of(save_with("https://a.example/", "secret")), "无法读取开机启动状态：refused by the test");
    login_item.refuse(MemoryLoginItem::Refuse::writes);
    EXPECT_EQ(error_of(save_with("https://a.example/", "secret")), "无法修改开机启动：refused by the test");
    EXPECT_EQ(must(get_config_blocking(service)), default_config());
}

}  // namespace
}  // namespace copperleaf::test
