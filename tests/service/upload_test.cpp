#include "service/upload.hpp"

#include <set>

#include "config/product.hpp"
#include "server/client_policy.hpp"
#include "service/scan.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

constexpr auto prompts = "api/collector/prompts";

class Upload : public SyncFixture {
protected:
    /// Uploads, and gives the run as "status count message".
    std::string run() {
        // An upload with nothing to send succeeds with an empty list; the reason is then found in
        // the status message.
        const auto runs = must(upload_exclusive(service));
        if (runs.empty()) {
            return "no run: " + service.read_status_message();
        }
        EXPECT_EQ(service.read_status_message(), runs.at(0).message);
        return fmt::format("{} {} {}", runs.at(0).status, runs.at(0).count, runs.at(0).message);
    }

    std::string all_traffic() {
        std::string traffic;
        for (const auto& request : server.requests()) {
            traffic += request.path + request.query + request.body;
        }
        return traffic;
    }
};

TEST_F(Upload, SendsExactlyThePendingPromptsOldestFirst) {
    config.projects[0].lookback_hours = 24;
    config.excluded_keywords = {"keyword"};
    save();
    codex.write_session("s1", shop, event_line("PRIVATE: too old", ago(absl::Hours(25))), {{"title", "PRIVATE title"}});
    // The lower-case keyword also catches KEYWORD, and the repeated text goes out once. Of the
    // eight prompts typed from here on, that leaves "first", "second" and "third".
    type({"first", "PRIVATE: by hand", "PRIVATE: by KEYWORD", "first", "PRIVATE: withdrawn"});
    type({"second"}, "s0");
    type({"PRIVATE: untracked"}, "s2", notes);
    type({"third"});
    must(scan_exclusive(service));
    exclude("PRIVATE: by hand");
    server.withdraw(id_of("PRIVATE: withdrawn"), "unknown here");

    EXPECT_EQ(run(), "uploaded 3 已同步 3 条提示词到服务端");
    EXPECT_EQ(run(), "no run: 所选范围内没有需要上传的提示词");
    EXPECT_THAT(on_server(), ElementsAre("first", "second", "third"));
    EXPECT_THAT(all_traffic(), Not(HasSubstr("PRIVATE")));
    EXPECT_THAT(listed("uploaded"), ElementsAre("first", "second", "third"));
    EXPECT_THAT(rows("document_url", "runs"), ElementsAre(server.url()));

    // Three prompts make three requests; a single number in the set shows that they shared one
    // connection.
    std::set<std::size_t> connections;
    for (const auto& request : server.requests(prompts)) {
        connections.insert(request.connection);
    }
    EXPECT_EQ(connections.size(), 1U);
}

TEST_F(Upload, WritesOnePromptToARequest) {
    const auto long_text = repeat("长", 500'000);
    // The s suffix keeps the final NUL in the string; read as a plain C string, the text would end
    // before it.
    type({"\"好\"\r\n\0"s, long_text});
    run();
    EXPECT_EQ(server.requests(prompts).at(0).body,
              fmt::format(R"({{"id":"{}","fingerprint":"{}","project":"/no/such/shop","session_id":"s1",)"
                          R"("session_title":"title of s1","timestamp":"2026-03-05T07:09:11.000Z",)"
                          R"("content":"\"好\"\r\n\u0000","source":"event","tracking_kind":"project"}})",
                          on_server("id").at(0), on_server("fingerprint").at(0)));
    EXPECT_EQ(on_server().at(1), long_text);
}

TEST_F(Upload, MissesNoPromptOfTheSameMillisecond) {
    codex.write_session("s1", shop, event_line("a", now()) + event_line("b", now()) + event_line("c", now()));
    run();
    // The second argument also carries the sort order: with three equal timestamps, prompts are
    // expected in the order of their ids.
    EXPECT_EQ(on_server("id"), rows("id", "prompts ORDER BY id"));
}

TEST_F(Upload, HidesTheTitleOfEverySessionThatHoldsAnExcludedText) {
    type({"secret", "a"}, "first-session-id");
    type({"b"}, "open");
    must(scan_exclusive(service));
    exclude("secret");
    type({"secret", "c"}, "later");
    run();
    // A hidden title becomes 对话 and at most 12 characters of the session id: first-session-id is
    // cut to first-sessio, while later stays whole.
    EXPECT_THAT(on_server("session_title"), ElementsAre("对话 first-sessio", "title of open", "对话 later"));
}

TEST_F(Upload, NeverPublishesAWithdrawnPromptAgain) {
    type({"a", "b"});
    run();
    server.withdraw(id_of("a"));
    type({"a"}, "s2");
    EXPECT_EQ(run(), "no run: 所选范围内没有需要上传的提示词");
    EXPECT_THAT(listed("withdrawn"), ElementsAre("a", "a"));

    // One withdrawn id refuses the whole batch: b is named first and still keeps its state.
    EXPECT_EQ(error_of(set_excluded(service, Texts{id_of("b"), id_of("a")}, true)),
              "这条提示词已从网站撤回，不能通过恢复待上传重新发布");
    EXPECT_THAT(listed("uploaded"), ElementsAre("b"));
}

TEST_F(Upload, NeverPublishesAWithdrawnPromptAsATitle) {
    // The title of s1 is the beginning of this prompt, so sending it after the withdrawal would
    // publish part of the prompt again. The title of s2 shares no such text and stays.
    type({"title of s1, and the rest of it"}, "s1");
    type({"unlike its title"}, "s2");
    run();
    for (const auto& id : on_server("id")) {
        server.withdraw(id);
    }
    type({"a"}, "s1");
    type({"b"}, "s2");
    run();
    EXPECT_THAT(on_server("session_title"), ElementsAre("对话 s1", "title of s2"));
}

TEST_F(Upload, KeepsARequestInsideTwoContextBlocksExcluded) {
    type({with_browser_context(with_browser_context("secret"))});
    must(scan_exclusive(service));
    exclude("secret");
    config.conversations = {{"widens the scope", "", true}};
    save();
    run();
    EXPECT_THAT(on_server(), IsEmpty());
}

TEST_F(Upload, TakesAReceiptAtItsWord) {
    // A receipt that says both accepted and withdrawn counts as withdrawn: the run's count is 0,
    // and the 2 appears only in the message.
    server.misbehave(prompts, {.body = R"({"accepted":true,"withdrawn":true})", .times = 3});
    type({"a", "b"});
    EXPECT_EQ(run(), "withdrawn 0 2 条已在网站撤回，已保留本机记录且不再上传");

    server.misbehave(prompts, {.body = R"({"accepted":false,"withdrawn":"true"})", .from = 2});
    type({"c", "d"});
    EXPECT_EQ(run(), "uploaded 1 已同步 1 条提示词到服务端");
    EXPECT_THAT(listed("withdrawn"), ElementsAre("a", "b", "c"));
}

TEST_F(Upload, SendsAnUnconfirmedPromptAgainUnderItsId) {
    type({"a", "b", "c"});
    // Only the second request loses its answer. The run stops there without trying c, so the
    // requests over both runs are a, b, b, c, and the two for b are identical.
    server.misbehave(prompts, {.delivery = Delivery::dropped, .from = 2, .times = 1});
    EXPECT_EQ(run(), "failed 1 本次确认 1 条；未收到完整上传回执，记录已保留；重试按相同 ID 查重");
    EXPECT_THAT(listed("pending"), ElementsAre("b", "c"));

    advance(absl::Seconds(1));
    EXPECT_EQ(run(), "uploaded 2 已同步 2 条提示词到服务端");
    EXPECT_EQ(server.requests(prompts).at(1).body, server.requests(prompts).at(2).body);
    EXPECT_THAT(on_server(), ElementsAre("a", "b", "c"));
    EXPECT_EQ(must(upload_history(service)).at(1).status, "failed");
}

TEST_F(Upload, MarksNothingAsUploadedWhenTheServerFails) {
    type({"a"});
    const auto* rejected = "服务端拒绝了记录，请检查服务端版本和输入格式；本机记录已保留";
    const auto* denied = "个人采集密钥无效、已重置或账号已停用，请更新本人密钥";
    const auto* unavailable = "服务端暂时无法处理请求，本机记录已保留";
    // A failing status outranks the body: 500 fails even with a valid receipt. Otherwise accepted
    // has to be the boolean true; the text "true" or an array confirms nothing.
    const std::pair<Fault, const char*> cases[] = {
        {{.status = 400}, rejected},
        {{.status = 413}, rejected},
        {{.status = 422}, rejected},
        {{.status = 401, .body = StandInServer::token}, denied},
        {{.status = 403}, denied},
        {{.status = 426}, "服务端要求升级采集器，请在软件更新中检查并安装新版；本机记录已保留"},
        {{.status = 429}, "服务端正在限流，请稍后重试"},
        {{.status = 302}, "服务端要求重定向，已停止；请填写最终 HTTPS 地址"},
        {{.status = 404}, unavailable},
        {{.status = 500, .body = R"({"accepted":true})"}, unavailable},
        {{.delivery = Delivery::cut}, "未收到完整上传回执，记录已保留"},
        {{.body = R"({"accepted":true})" + repeat(" ", 16'384), .delivery = Delivery::unsized},
         "服务端回执过大，未标记成功"},
        {{.body = "<html>"}, "服务端回执格式无效，未标记成功"},
        {{.body = R"({"accepted":"true"})"}, "服务端未确认记录，未标记成功"},
        {{.body = "[true]"}, "服务端未确认记录，未标记成功"},
    };
    // The cases share one prompt, which works only because each failure leaves it pending for the
    // next case.
    for (const auto& [fault, error] : cases) {
        server.misbehave(prompts, fault);
        EXPECT_EQ(run(), "failed 0 本次确认 0 条；"s + error);
    }
    EXPECT_THAT(listed("pending"), ElementsAre("a"));
    // The 401 answer above echoed the token, which must not end up in a file beside the database.
    for (const auto& file : fs::directory_iterator(service.db_path().parent_path())) {
        EXPECT_EQ(must(read_file(file)).find(StandInServer::token), std::string::npos) << file;
    }
}

TEST_F(Upload, SendsNothingWithoutKnowingTheWithdrawals) {
    type({"a"});
    server.misbehave("api/collector/withdrawals", {.status = 503});
    // Withdrawals are asked for before a prompt leaves. A failure there is an error of the whole
    // call and leaves no history entry, unlike a failure on a prompt, which is recorded as a
    // failed run.
    EXPECT_EQ(error_of(upload_exclusive(service)), "服务端暂时无法处理请求，本机记录已保留");
    EXPECT_THAT(server.requests(prompts), IsEmpty());
    EXPECT_THAT(must(upload_history(service)), IsEmpty());
}

TEST_F(Upload, NeedsSomethingToTrack) {
    config.projects.clear();
    save();
    EXPECT_EQ(error_of(upload_exclusive(service)), "请先选择要追踪的项目或对话");
}

TEST_F(Upload, WaitsForAnUpdateThatTheServerDemands) {
    type({"a"});
    must(store_policy_cache(service.db_path(), {server.url(), {"v9000.0.0"}}));
    // This policy names another server, so it must not lift the demand stored for the configured
    // one.
    service.set_cached_policy(CachedPolicy{"https://another.example/", {"0.1.0"}}.text());
    EXPECT_EQ(error_of(upload_exclusive(service)),
              "服务端要求 v9000.0.0 或以上，请先更新软件再上传；本机扫描和预览仍可使用");
    EXPECT_THAT(listed("pending"), ElementsAre("a"));

    // A cached policy for the configured server takes over from the stored one, and a minimum
    // equal to the running version is met.
    service.set_cached_policy(CachedPolicy{server.url(), {std::string(product::version)}}.text());
    run();
    EXPECT_THAT(on_server(), ElementsAre("a"));
}

}  // namespace
}  // namespace copperleaf::test
