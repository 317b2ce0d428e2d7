#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "support/stand_in/exchange.hpp"

namespace copperleaf::test {

/// What a well-behaved server of docs/server-api.md stores and answers. Calls come from any thread.
class CollectionSite {
public:
    /// The account that exists from the start.
    static constexpr const char* token = "stand-in-token-7f3a9c";
    static constexpr const char* owner = "3f2b8c1e-5d47-4a09-9b6e-0c1d2e3f4a5b";

    /// Two tokens of one owner share its records.
    void add_token(const std::string& new_token, const std::string& its_owner);
    void revoke_token(const std::string& old_token);

    /// The uploads that the owner holds, each once, in order of first arrival.
    std::vector<json::object> prompts(const std::string& of_owner = owner) const;

    /// The last reported `tracking_kind` by record id.
    std::map<std::string, std::string> source_types(const std::string& of_owner = owner) const;

    /// Deletes the record as the website would, logs that, and refuses its id and fingerprint from
    /// then on. The fingerprint is only needed for a record that was never uploaded here.
    void withdraw(const std::string& id, const std::string& fingerprint = {}, const std::string& of_owner = owner);

    /// Until this is called, every version is accepted and none is announced.
    void set_policy(const std::string& minimum_version, const std::optional<std::string>& latest_version = {});

    /// What the update feed answers, whoever asks. Null, as at the start, means no release.
    void set_feed(json::value feed);

    /// Serves the bytes at "downloads/updates/" followed by `name`.
    void add_package(const std::string& name, std::string bytes);

protected:
    Answer answer(const ReceivedRequest& request);

private:
    struct Account {
        std::vector<json::object> prompts;
        std::set<std::string> known_ids;
        std::map<std::string, std::string> source_types;
        json::array withdrawal_log;
        std::set<std::string> withdrawn;  ///< ids and fingerprints
    };

    Answer answer_visitor(const std::string& route) const;
    Answer answer_collector(const ReceivedRequest& request);

    static Result<json::value> read_catalog(Account& account, const ReceivedRequest& request);
    static Result<json::value> store_prompt(Account& account, const ReceivedRequest& request);
    static Result<json::value> store_source_types(Account& account, const ReceivedRequest& request);
    static Result<json::value> read_withdrawals(Account& account, const ReceivedRequest& request);

    mutable std::mutex mutex_;
    std::map<std::string, std::string> owner_by_token_{{token, owner}};
    std::map<std::string, Account> accounts_{{owner, {}}};
    json::object policy_{{"minimum_version", "0.0.0"}};
    json::value feed_;
    std::map<std::string, std::string, std::less<>> packages_;
};

}  // namespace copperleaf::test
