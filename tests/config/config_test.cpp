#include <functional>

#include "config/normalize.hpp"
#include "config/validation.hpp"
#include "support/results.hpp"
#include "support/temporary_folder.hpp"

namespace copperleaf::test {
namespace {

using testing::ElementsAre;

TEST(ServerUrl, IsNormalisedOrRefusedWithAReason) {
    const auto* needs_https = "公网服务端必须使用 HTTPS；HTTP 仅允许本机回环地址";
    const auto* has_extras = "服务端地址不能包含账号、密码、查询参数或片段";
    const std::pair<std::string, std::string> cases[] = {
        {"\u3000https://Example.COM ", "https://example.com/"},
        {"https://example.com:8443/api", "https://example.com:8443/api/"},
        {"http://localhost:8080/a/", "http://localhost:8080/a/"},
        {"http://[0::1]", "http://[::1]/"},
        {"http://127.1", "http://127.0.0.1/"},
        {"http://127.0.0.2", needs_https},
        {"http://localhost.evil.example", needs_https},
        {"http://evil.example\\@localhost", needs_https},
        {"ftp://localhost", needs_https},
        {"https://example.com?", has_extras},
        {"https://example.com#", has_extras},
        {"http://localhost@evil.example", has_extras},
        {"https://:secret@example.com", has_extras},
        {"example.com", "服务端地址无效"},
        {"https://a" + repeat(" ", 4087), "https://a/"},
        {"https://a" + repeat(" ", 4088), "服务端地址过长"},
        {"https://a/" + repeat("长", 500), "服务端地址过长"},
    };
    for (const auto& [text, outcome] : cases) {
        const auto url = normalize_server_url(text);
        EXPECT_EQ(url ? url->text() : url.error().message, outcome) << text;
    }
}

TEST(ProjectPath, HasOneFormPerFolder) {
    const TemporaryFolder folder;
    fs::create_directory_symlink(folder.path(), folder / "link");
    const std::pair<std::string, std::string> cases[] = {
        {folder / "link/./", folder.path()},
        {"/no/such/Folder//", "/no/such/Folder"},
        {"/", "/"},
        {"", ""},
        {R"(C:\Work\ÄPP\)", "c:/work/äpp"},
        {R"(\\?\D:\)", "d:/"},
        {R"(\\?\UNC\Host\Share)", "//Host/Share"},
    };
    for (const auto& [text, normalized] : cases) {
        EXPECT_EQ(normalize_path(text), normalized) << text;
    }
}

TEST(ConfigJson, FillsInDefaultsAndWritesEveryKeyInOrder) {
    const auto config = must(parse_json_as<AppConfig>(R"({"unknown":[1],"codex_home":"/c",
        "projects":[{"path":"/p","name":"P","enabled":true}],
        "conversations":[{"session_id":"s","title":"T","enabled":false,"lookback_hours":null}]})"));
    EXPECT_EQ(json::serialize(to_json(config)),
              R"({"codex_home":"/c","projects":[{"path":"/p","name":"P","enabled":true,"lookback_hours":48}],)"
              R"("conversations":[{"session_id":"s","title":"T","enabled":false,"lookback_hours":null}],)"
              R"("server_url":")" +
                  default_config().server_url +
                  R"(","collector_token":"","token_configured":false,)"
                  R"("excluded_keywords":[],"document_url":"","cli_path":"lark-cli","daily_time":"21:00",)"
                  R"("auto_upload":false,"start_at_login":false,"auto_install_updates":true})");
}

TEST(ConfigJson, RefusesDamagedRecords) {
    for (const char* text : {"[]", R"({"server_url":null})", R"({"auto_upload":true,"auto_upload":true})",
                             R"({"conversations":[{"session_id":"s","enabled":true}]})",
                             R"({"projects":[{"path":"/p","name":"","enabled":true,"lookback_hours":4294967296}]})"}) {
        EXPECT_FALSE(parse_json_as<AppConfig>(text)) << text;
    }
}

TEST(DefaultConfig, PrefersCodexHomeEvenWhenItIsEmpty) {
    EXPECT_EQ(default_config().codex_home, fs::path(std::getenv("HOME")) / ".codex");
    ::setenv("CODEX_HOME", "", 1);
    EXPECT_EQ(default_config().codex_home, "");
    ::unsetenv("CODEX_HOME");
}

AppConfig valid_config() {
    return {.codex_home = "/",
            .projects = {{"/no/such/shop", "Shop", true}},
            .conversations = {{"s1", "Talk", true}},
            .server_url = "https://example.com",
            .collector_token = "token"};
}

TEST(Validation, NamesTheFirstRuleThatFails) {
    const auto* bad_keyword = "排除关键词最长 128 字，且不能包含控制字符";
    const std::pair<std::function<void(AppConfig&)>, std::string> cases[] = {
        {[](auto& c) { c.projects.resize(501, c.projects[0]); }, "白名单最多 500 个项目"},
        {[](auto& c) { c.projects.resize(501); }, no_error},
        {[](auto& c) { c.codex_home = "."; }, "Codex 数据目录请填写绝对路径"},
        {[](auto& c) { c.codex_home = "/no/such/folder"; }, "Codex 数据目录不存在"},
        {[](auto& c) { c.codex_home = std::string("/\0x", 3); }, "Codex 数据目录不存在"},
        {[](auto& c) { c.server_url = ""; }, "服务端地址无效"},
        {[](auto& c) { c.collector_token = repeat("x", 8192); }, no_error},
        {[](auto& c) { c.collector_token = repeat("x", 8193); }, "个人采集密钥格式无效"},
        {[](auto& c) { c.collector_token = "a\r\nb"; }, "个人采集密钥格式无效"},
        {[](auto& c) { c.excluded_keywords.resize(201); }, "最多设置 200 个排除关键词"},
        {[](auto& c) { c.excluded_keywords.resize(200, repeat("密", 128)); }, no_error},
        {[](auto& c) { c.excluded_keywords = {repeat("密", 129)}; }, bad_keyword},
        {[](auto& c) { c.excluded_keywords = {"a\u009Fb"}; }, bad_keyword},
        {[](auto& c) { c.projects[0].lookback_hours = 0; }, "项目的回溯时长必须大于 0，或选择全部历史"},
        {[](auto& c) { c.projects[0].path = " shop "; }, "项目请填写绝对路径：shop"},
        {[](auto& c) {
             c.projects.push_back({"/no/such/shop/", "", true});
         },
         "项目白名单有重复路径"},
        {[](auto& c) { c.conversations[0].session_id = repeat("x", 1025); }, "对话 ID 无效"},
        {[](auto& c) { c.conversations[0].session_id = " "; }, "对话 ID 无效"},
        {[](auto& c) {
             c.conversations.push_back({" s1", "", true});
         },
         "对话追踪列表有重复 ID"},
        {[](auto& c) { c.conversations[0].lookback_hours = 0; }, "对话的回溯时长必须大于 0，或选择全部历史"},
    };
    for (const auto& [damage, error] : cases) {
        auto config = valid_config();
        damage(config);
        EXPECT_EQ(error_of(validate_config(config)), error);
    }
}

TEST(Validation, LeavesTheCanonicalForm) {
    auto config = valid_config();
    config.codex_home = " / ";
    config.projects = {{" /no/such/web/ ", " ", true}, {"/.", "", true}, {"off", "", false}};
    config.conversations = {{" s1 ", "", true}, {"s2", repeat("长", 101), true}};
    config.excluded_keywords = {" Plan ", "plan", "", "PLAN", "É", "é"};
    must(validate_config(config));

    EXPECT_EQ(config.codex_home, "/");
    EXPECT_EQ(config.server_url, "https://example.com/");
    EXPECT_THAT(config.projects, ElementsAre(Project{"/no/such/web/", "web", true}, Project{"/", "项目", true}));
    EXPECT_THAT(config.conversations,
                ElementsAre(Conversation{"s1", "s1", true}, Conversation{"s2", repeat("长", 100), true}));
    EXPECT_THAT(config.excluded_keywords, ElementsAre("Plan", "É", "é"));
    EXPECT_TRUE(config.auto_upload && config.start_at_login);

    config.collector_token.clear();
    must(validate_config(config));
    EXPECT_FALSE(config.auto_upload || config.start_at_login);
}

}  // namespace
}  // namespace copperleaf::test
