#include "server/client_policy.hpp"

#include "support/archive_fixture.hpp"

namespace copperleaf::test {
namespace {

class Policy : public SyncFixture {
protected:
    const Url address = Url::parse(server.url()).value();
};

TEST_F(Policy, IsFetchedAnonymouslyAndOnlyWithVersionsThatParse) {
    const std::pair<Fault, const char*> cases[] = {
        {{.body = R"({"minimum_version":"v1.2.3","latest_version":null})"}, no_error},
        {{.delivery = Delivery::dropped}, "无法连接更新服务，请检查网络后重试"},
        {{.status = 401}, "服务端尚未提供有效版本策略，请稍后重试"},
        {{.delivery = Delivery::cut}, "版本策略读取失败，请稍后重试"},
        {{.body = repeat(" ", 17'000)}, "服务端版本策略过大"},
        {{.body = R"({"latest_version":"1.0.0"})"}, "服务端版本策略格式无效"},
        {{.body = R"({"minimum_version":"vv1.2.3"})"}, "服务端版本格式无效"},
        {{.body = R"({"minimum_version":"1.2.3","latest_version":"V1.2.3"})"}, "服务端版本格式无效"},
        {{.body = R"({"minimum_version":"1.2.3-)" + repeat("a", 123) + R"("})"}, "服务端版本字段过长"},
    };
    for (const auto& [fault, error] : cases) {
        server.misbehave("", fault);
        EXPECT_EQ(error_of(fetch_client_policy(address)), error);
    }
    const auto headers = server.requests().at(0).headers;
    EXPECT_FALSE(headers.contains("authorization") || headers.contains("user-agent"));
}

TEST_F(Policy, IsCachedForTheConfiguredServerOnly) {
    must(store_policy_cache(service.db_path(), {address.text(), {"1.0.0"}}));
    must(store_policy_cache(service.db_path(), {"https://former.example/", {"2.0.0"}}));

    const auto text = must(read_cached_policy_text(service.db_path()));
    EXPECT_EQ(text,
              R"({"base":")" + address.text() + R"(","policy":{"minimum_version":"1.0.0","latest_version":null}})");
    EXPECT_EQ(cached_policy_for(text, address).value().minimum_version, "1.0.0");
    EXPECT_FALSE(cached_policy_for(text, address.join("other/")));
    EXPECT_FALSE(cached_policy_for(CachedPolicy{address.text(), {"1.0"}}.text(), address));
}

}  // namespace
}  // namespace copperleaf::test
