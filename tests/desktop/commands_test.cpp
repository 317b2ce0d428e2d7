#include "desktop/commands.hpp"

#include "desktop/storage.hpp"
#include "support/command_fixture.hpp"

namespace copperleaf::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using Commands = CommandFixture;

std::string keys_of(const json::value& answer) {
    std::string keys;
    for (const auto& member : (answer.is_array() ? answer.at(0) : answer).as_object()) {
        keys.append(keys.empty() ? "" : " ").append(member.key());
    }
    return keys;
}

TEST_F(Commands, AnswerWithTheRecordsThatThePageReads) {
    type({"a"});
    must(call("scan_prompts"));
    const std::string item =
        "id fingerprint project project_name tracking_kind session_id session_title timestamp preview status chars";
    const json::object arguments{{"id", id_of("a")}, {"page", 1}, {"query", json::object()}};
    const std::pair<const char*, std::string> cases[] = {
        {"discover_projects", "path name enabled lookback_hours"},
        {"discover_conversations", "session_id title project updated_at"},
        {"scan_prompts", "files added sanitized skipped warnings"},
        {"list_prompts", "items total page page_size summary"},
        {"prompt_detail", item + " content"},
        {"prompt_detail_page", item + " content page page_size total_pages"},
        {"runtime_status", "busy last_scan next_upload message"},
        {"check_server", "available authenticated message executable"},
        {"upload_now", "id started_at status count message document_url"},
        {"upload_history", "id started_at status count message document_url"},
    };
    for (const auto& [command, keys] : cases) {
        EXPECT_EQ(keys_of(must(call(command, arguments))), keys) << command;
    }
    EXPECT_EQ(json::serialize(must(call("list_prompts", arguments)).at("summary")),
              R"({"withdrawn":0,"pending":0,"excluded":0,"uploaded":1,"duplicate":0,"uncertain":0})");
    EXPECT_EQ(must(call("open_withdrawal", arguments)), nullptr);
    EXPECT_THAT(json::serialize(must(call("get_config"))),
                AllOf(HasSubstr(R"("token_configured":true)"), Not(HasSubstr(StandInServer::token))));
}

TEST_F(Commands, NameTheArgumentThatIsWrong) {
    const std::array<std::string, 3> cases[] = {
        {"prompt_detail_page", R"({"id":"x"})", "page"},
        {"prompt_detail_page", R"({"id":"x","page":-1})", "page"},
        {"prompt_detail_page", R"({"id":1,"page":"2"})", "id"},
        {"set_excluded", R"({"ids":"x","excluded":true})", "ids"},
        {"set_excluded", R"({"ids":["x"]})", "excluded"},
        {"list_prompts", R"({"query":{"page":1,"page":2}})", "query"},
        {"list_prompts", R"({"query":null})", "query"},
        {"save_config", R"({"config":{"projects":[{}]}})", "config"},
        {"set_auto_install_updates", "[]", "enabled"},
    };
    for (const auto& [command, arguments, key] : cases) {
        EXPECT_THAT(error_of(start(command, must(parse_json(arguments))).get()),
                    HasSubstr(fmt::format("argument `{}` for command `{}`", key, command)));
    }
    EXPECT_EQ(error_of(call("List_prompts")), "command `List_prompts` not found");
}

TEST_F(Commands, ReadDuringAnUploadAndRefuseToWrite) {
    type({"a", "b"});
    server.misbehave("api/collector/prompts", {.hold = Hold::before_answer, .from = 2});
    auto upload = start("upload_now");
    ASSERT_TRUE(server.wait_until_holding());

    const json::object arguments{{"query", json::object()},
                                 {"ids", json::array{id_of("b")}},
                                 {"excluded", true},
                                 {"enabled", false},
                                 {"config", to_json(config)}};
    for (const char* command : {"scan_prompts", "upload_now", "set_excluded", "save_config", "check_server",
                                "set_auto_install_updates", "install_update"}) {
        EXPECT_EQ(error_of(call(command, arguments)), busy_message) << command;
    }
    EXPECT_EQ(must(call("runtime_status")).at("busy"), true);
    EXPECT_EQ(must(call("list_prompts", arguments)).at("summary").at("uploaded"), 1);
    EXPECT_EQ(must(call("upload_history")).at(0).at("message"), "正在同步到服务端，等待确认");
    EXPECT_FALSE(must(login_item.is_registered()));

    server.release();
    EXPECT_EQ(must(upload.get()).at(0).at("count"), 2);
    EXPECT_FALSE(service.busy());
}

TEST_F(Commands, AnswerEvenWhenALibraryThrows) {
    opener.on_open = [](const auto& /*address*/) -> Result<void> { throw std::runtime_error("unexpected"); };
    EXPECT_EQ(error_of(call("open_document")), "后台任务意外结束");
}

TEST(Storage, IsTheUsersAloneEvenIfItWasNot) {
    const TemporaryFolder folder;
    write_file(folder / "data/copperleaf.sqlite", "");
    const auto db_path = must(prepare_storage(folder / "data", system_time()));
    EXPECT_EQ(fs::status(folder / "data").permissions(), fs::perms(0700));
    EXPECT_EQ(fs::status(db_path).permissions(), fs::perms(0600));
}

}  // namespace
}  // namespace copperleaf::test
