#include "server/collector.hpp"

#include "base/digest.hpp"
#include "config/product.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

using testing::Contains;
using testing::IsEmpty;
using testing::Pair;

constexpr auto unreachable = "无法连接服务端，请检查网址和网络";

class Collector : public SyncFixture {
protected:
    Result<std::string> identity_at(const std::string& address) {
        config.server_url = address;
        auto client = must(collector_client(config));
        return fetch_catalog(client);
    }
};

TEST_F(Collector, RefusesAnUnusableTokenBeforeAnythingIsSent) {
    const std::pair<std::string, const char*> cases[] = {
        {repeat("x", 8192), no_error},
        {repeat("x", 8193), "请先填写本人账号的采集密钥"},
        {"", "请先填写本人账号的采集密钥"},
        {"a\r\nX-Injected: 1", "采集密钥包含无效字符"},
    };
    for (const auto& [token, error] : cases) {
        config.collector_token = token;
        EXPECT_EQ(error_of(collector_client(config)), error);
    }
}

TEST_F(Collector, NamesTheAccountByAddressAndOwner) {
    const auto address = server.url() + "base/";
    EXPECT_EQ(must(identity_at(server.url() + "base")), fingerprint_of({address, StandInServer::owner}));

    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method + " " + request.path + " " + request.body,
              R"(POST /base/api/collector/catalog {"projects":[],"conversations":[]})");
    EXPECT_THAT(request.headers, Contains(Pair("authorization", std::string("Bearer ") + StandInServer::token)));
    EXPECT_THAT(request.headers, Contains(Pair("user-agent", fmt::format("Copperleaf/{}", product::version))));
    EXPECT_THAT(request.headers, Contains(Pair("content-type", "application/json")));

    for (const char* owner : {"", "someone"}) {
        server.misbehave("", {.headers = {{"X-Copperleaf-Owner", owner}}});
        EXPECT_EQ(error_of(identity_at(address)), "服务端未返回有效用户标识，请更新服务端");
    }
}

TEST_F(Collector, SendsNothingToAServerItCannotTrust) {
    for (const auto endpoint : {Endpoint::refused, Endpoint::untrusted, Endpoint::wrong_host}) {
        EXPECT_EQ(error_of(identity_at(server.url(endpoint))), unreachable);
    }
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(Collector, NeverFollowsARedirect) {
    const StandInServer elsewhere;
    server.misbehave("", {.status = 307, .headers = {{"Location", elsewhere.url() + "api/collector/catalog"}}});
    EXPECT_EQ(error_of(identity_at(server.url())), "服务端要求重定向，已停止；请填写最终 HTTPS 地址");
    EXPECT_THAT(elsewhere.requests(), IsEmpty());
}

TEST_F(Collector, UsesTheProxyForHttpsOnly) {
    ::setenv("all_proxy", server.url(Endpoint::refused).replace(0, 5, "http").c_str(), 1);
    EXPECT_EQ(error_of(identity_at(server.url(Endpoint::http))), no_error);
    EXPECT_EQ(error_of(identity_at(server.url(Endpoint::https))), unreachable);
    ::unsetenv("all_proxy");
}

}  // namespace
}  // namespace copperleaf::test
