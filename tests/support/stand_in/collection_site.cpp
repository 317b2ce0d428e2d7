/*
 * Answers HTTP requests from records held in memory. `answer` takes the lock once, then sends
 * routes under "api/collector/" through a table of calls that need a bearer token, and other
 * routes to plain lookups that need none. A token leads to an owner and the owner to an account,
 * which the collector calls read and change. Tests prepare and inspect the same state through the
 * other public methods, which take the same lock.
 */
#include "support/stand_in/collection_site.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"

namespace copperleaf::test {
namespace {

namespace status {
constexpr int no_content = 204;
constexpr int bad_request = 400;
constexpr int unauthorized = 401;
constexpr int not_found = 404;
}  // namespace status

/// The members that name a record, in an upload and in a source-type report alike.
struct RecordLabel {
    std::string id;
    std::string fingerprint;
    std::string tracking_kind;
};

Result<void> from_json(const json::value& value, RecordLabel& label) {
    return read_members(value, {required_member("id", label.id), required_member("fingerprint", label.fingerprint),
                                required_member("tracking_kind", label.tracking_kind)});
}

// Takes the first pair of that name whose value parses: "after=2&limit=5" gives 2 for "after". The
// `=` in the prefix keeps longer names from matching. A missing name and an unparsable value end
// in the same failure.
Result<std::size_t> query_number(std::string_view query, const std::string& name) {
    for (auto pair : split(query, '&')) {
        if (consume_prefix(pair, name + '=')) {
            if (const auto number = parse_integer<std::size_t>(pair)) {
                return *number;
            }
        }
    }
    return fail("`{}` must be a number", name);
}

// A missing header and another scheme both give empty text. The lookup is in lower case because
// `headers` is keyed that way.
std::string bearer_token(const ReceivedRequest& request) {
    const auto header = request.headers.find("authorization");
    std::string_view value = header == request.headers.end() ? std::string_view() : header->second;
    return std::string(consume_prefix(value, "Bearer ") ? value : "");
}

}  // namespace

void CollectionSite::add_token(const std::string& new_token, const std::string& its_owner) {
    const std::scoped_lock lock(mutex_);
    owner_by_token_[new_token] = its_owner;
    // Leaves an existing account untouched. Each token's owner needs one, since `answer_collector`
    // fetches it with `at`, which throws otherwise.
    accounts_.try_emplace(its_owner);
}

// Only the token goes. The account and its records stay, within reach of the owner's other tokens.
void CollectionSite::revoke_token(const std::string& old_token) {
    const std::scoped_lock lock(mutex_);
    owner_by_token_.erase(old_token);
}

// Returns a copy, which stays valid once the lock is released. An owner without an account makes
// `at` throw.
std::vector<json::object> CollectionSite::prompts(const std::string& of_owner) const {
    const std::scoped_lock lock(mutex_);
    return accounts_.at(of_owner).prompts;
}

std::map<std::string, std::string> CollectionSite::source_types(const std::string& of_owner) const {
    const std::scoped_lock lock(mutex_);
    return accounts_.at(of_owner).source_types;
}

void CollectionSite::withdraw(const std::string& id, const std::string& fingerprint, const std::string& of_owner) {
    const std::scoped_lock lock(mutex_);
    auto& account = accounts_.at(of_owner);
    std::string logged = fingerprint;
    const auto held = std::ranges::find_if(account.prompts, [&id](auto& prompt) { return prompt["id"] == id.c_str(); });
    if (held != account.prompts.end()) {
        // The fingerprint that came with the upload wins over the argument.
        logged = held->at("fingerprint").as_string();
        account.prompts.erase(held);
    }
    account.withdrawn.insert({id, logged});
    // `seq` starts at 1 and has no gaps, so the entry at index 0 has `seq` 1. `read_withdrawals`
    // relies on this.
    account.withdrawal_log.push_back({{"id", id}, {"fingerprint", logged}, {"seq", account.withdrawal_log.size() + 1}});
}

void CollectionSite::set_policy(const std::string& minimum_version, const std::optional<std::string>& latest_version) {
    const std::scoped_lock lock(mutex_);
    policy_ = {{"minimum_version", minimum_version}, {"latest_version", to_json(latest_version)}};
}

void CollectionSite::set_feed(json::value feed) {
    const std::scoped_lock lock(mutex_);
    feed_ = std::move(feed);
}

void CollectionSite::add_package(const std::string& name, std::string bytes) {
    const std::scoped_lock lock(mutex_);
    // The key has no leading slash, just like the routes that `answer_visitor` looks up.
    packages_["downloads/updates/" + name] = std::move(bytes);
}

Answer CollectionSite::answer(const ReceivedRequest& request) {
    // Held until the answer is complete. The mutex is not recursive, so nothing called from here
    // may use the public methods that lock it.
    const std::scoped_lock lock(mutex_);
    const auto route = request.route();
    return route.starts_with("api/collector/") ? answer_collector(request) : answer_visitor(route);
}

Answer CollectionSite::answer_visitor(const std::string& route) const {
    if (route == "api/client-policy") {
        return {.body = json::serialize(policy_)};
    }
    if (route.starts_with("api/updates/")) {
        // A null feed has to be caught here, or it would be sent as the text "null" with status
        // 200.
        return feed_.is_null() ? Answer{.status = status::no_content} : Answer{.body = json::serialize(feed_)};
    }
    const auto package = packages_.find(route);
    return package == packages_.end() ? Answer{.status = status::not_found} : Answer{.body = package->second};
}

// The order of the checks decides the status: an unknown call gives 404 even without a token, then
// an unknown token gives 401, and a call that fails gives 400 with its message as the body.
Answer CollectionSite::answer_collector(const ReceivedRequest& request) {
    struct Call {
        std::string_view name;
        Result<json::value> (*run)(Account&, const ReceivedRequest&);
    };
    static constexpr std::array calls{
        Call{"POST api/collector/catalog", read_catalog},
        Call{"POST api/collector/prompts", store_prompt},
        Call{"POST api/collector/metadata", store_source_types},
        Call{"GET api/collector/withdrawals", read_withdrawals},
    };

    // The method is part of the name, so a GET on a POST route is not found.
    const auto* call = std::ranges::find(calls, request.method + ' ' + request.route(), &Call::name);
    if (call == calls.end()) {
        return {.status = status::not_found};
    }
    const auto caller = owner_by_token_.find(bearer_token(request));
    if (caller == owner_by_token_.end()) {
        return {.status = status::unauthorized};
    }
    const auto result = call->run(accounts_.at(caller->second), request);
    if (!result) {
        return {.status = status::bad_request, .body = result.error().message};
    }
    return {.headers = {{"X-Copperleaf-Owner", caller->second}}, .body = json::serialize(*result)};
}

// Sends the parsed body back and stores nothing. Malformed JSON still fails.
Result<json::value> CollectionSite::read_catalog(Account& /*account*/, const ReceivedRequest& request) {
    return parse_json(request.body);
}

Result<json::value> CollectionSite::store_prompt(Account& account, const ReceivedRequest& request) {
    TRY_ASSIGN(auto prompt, parse_json(request.body));
    RecordLabel label;
    TRY(from_json(prompt, label));
    // One match is enough, so a withdrawn record cannot come back under a new id with its old
    // fingerprint.
    const bool withdrawn = account.withdrawn.contains(label.id) || account.withdrawn.contains(label.fingerprint);
    // A withdrawn record is not added to `known_ids`. A repeated id gives false for both members
    // and keeps the first upload.
    const bool accepted = !withdrawn && account.known_ids.insert(label.id).second;
    if (accepted) {
        account.prompts.push_back(std::move(prompt.as_object()));
    }
    return json::object{{"accepted", accepted}, {"withdrawn", withdrawn}};
}

Result<json::value> CollectionSite::store_source_types(Account& account, const ReceivedRequest& request) {
    TRY_ASSIGN(const auto report, parse_json(request.body));
    std::vector<RecordLabel> items;
    TRY(read_members(report, {required_member("items", items)}));
    for (const auto& item : items) {
        account.source_types[item.id] = item.tracking_kind;
    }
    return json::object{{"ok", true}, {"updated", items.size()}};
}

// `after` is the last `seq` the caller has seen, which is also the index of the next entry. With
// three entries, after=1 and limit=1 give the entry with `seq` 2, `next_after` 2 and `has_more`
// true. An `after` past the end gives no items and comes back unchanged.
Result<json::value> CollectionSite::read_withdrawals(Account& account, const ReceivedRequest& request) {
    TRY_ASSIGN(const auto after, query_number(request.query, "after"));
    TRY_ASSIGN(const auto limit, query_number(request.query, "limit"));
    const auto& log = account.withdrawal_log;
    json::array items;
    while (items.size() < limit && after + items.size() < log.size()) {
        items.push_back(log[after + items.size()]);
    }
    const auto next_after = after + items.size();
    return json::object{{"items", items}, {"next_after", next_after}, {"has_more", next_after < log.size()}};
}

}  // namespace copperleaf::test
