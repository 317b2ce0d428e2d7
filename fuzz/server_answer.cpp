// The input is the body of a successful answer, and its first line the owner header. Every call gets it.

#include "base/percent_encoding.hpp"
#include "base/text.hpp"
#include "scripted_http.hpp"
#include "server/withdrawals.hpp"
#include "store/database.hpp"
#include "target.hpp"
#include "updates/feed.hpp"

namespace copperleaf::fuzz {
namespace {

constexpr auto server_address = "https://example.org/team/";

/// Only an answer that says so marks anything as sent.
void check_receipts(CollectorClient& client, std::string_view body) {
    if (const auto receipt = post_prompts(client, {})) {
        auto members = parse_json(body).value().as_object();
        REQUIRE(members["accepted"].is_bool());
        REQUIRE((*receipt == UploadReceipt::withdrawn) == (members["withdrawn"] == true));
    }
    if (post_metadata(client, std::vector<MetadataItem>(2))) {
        auto members = parse_json(body).value().as_object();
        REQUIRE(members["ok"] == true && members["updated"] == 2);
    }
}

/// Whether the sync succeeds or not, the cursor stands at the last entry that was stored.
void check_withdrawals(CollectorClient& client) {
    static auto db = open_database(":memory:").value();
    REQUIRE(db.execute_batch("DELETE FROM server_withdrawals; DELETE FROM server_withdrawal_cursors"));
    ignore_failure(sync_withdrawals(db, client, "account"));
    constexpr auto in_step = R"(
        SELECT (SELECT ifnull(max(seq),0) FROM server_withdrawals)
             = (SELECT ifnull(max(after_seq),0) FROM server_withdrawal_cursors))";
    REQUIRE(db.query(in_step).one<bool>() == true);
}

void check_policy(const Url& server) {
    if (const auto policy = fetch_client_policy(server)) {
        REQUIRE(policy->accepts(parse_server_version(policy->minimum_version).value()));
        const auto cached = cached_policy_for(CachedPolicy{server.text(), *policy}.text(), server);
        REQUIRE(cached && cached->minimum_version == policy->minimum_version &&
                cached->latest_version == policy->latest_version);
    }
}

/// A release is newer than this program, and its package lies in the server's update folder.
void check_feed(const Url& server) {
    const auto release = fetch_release(server).value_or(std::nullopt);
    if (!release) {
        return;
    }
    REQUIRE(release->version > running_version());
    REQUIRE(is_valid_utf8(release->notes.value_or("")));
    if (check_release(*release, server, {.minimum_version = "0.0.0"})) {
        REQUIRE(release->url.text().starts_with(server.text() + "downloads/updates/"));
        for (const auto segment : split(release->url.path, '/')) {
            REQUIRE(percent_decode(segment) != "..");
        }
    }
}

}  // namespace

void check(std::string_view input) {
    static auto client = collector_client({.server_url = server_address, .collector_token = "token"}).value();
    scripted_answer = {.status = 200,
                       .headers = {{"x-copperleaf-owner", std::string(split(input, '\n').front())}},
                       .body = std::string(input)};
    ignore_failure(fetch_catalog(client));
    check_receipts(client, input);
    check_withdrawals(client);
    check_policy(client.base);
    check_feed(client.base);
}

}  // namespace copperleaf::fuzz
