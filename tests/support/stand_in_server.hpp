#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "support/stand_in/collection_site.hpp"
#include "support/stand_in/listener.hpp"

namespace copperleaf::test {

/// The ways in which the one server can be reached, each on a port of its own.
enum class Endpoint {
    http,
    https,
    untrusted,   ///< HTTPS with a certificate of an unknown authority
    wrong_host,  ///< HTTPS with a trusted certificate for another host
    refused,     ///< nothing listens
};

/// Where a request waits until `release`.
enum class Hold { never, before_answer, at_half_of_body };

/// How to misbehave. With a `status` or a `body` the answer is made up and the request changes
/// nothing; otherwise the request takes effect, even if its answer is then lost.
///
///     server.misbehave("api/collector/prompts", {.status = 429, .from = 3, .times = 1});
///     server.misbehave("downloads/", {.status = 302, .headers = {{"Location", elsewhere}}});
///     server.misbehave("downloads/", {.hold = Hold::at_half_of_body});
struct Fault {
    std::optional<int> status;
    Headers headers;  ///< added or replaced; an empty value removes the header
    std::optional<std::string> body;
    Delivery delivery = Delivery::whole;
    Hold hold = Hold::never;

    /// The first matching request to be hit, counted from 1 when the fault is set.
    std::size_t from = 1;

    /// None hits every later request too. libcurl repeats a GET once if a reused connection is
    /// dropped, so it takes two drops in a row for that to fail.
    std::optional<std::size_t> times;
};

/// A collection server on 127.0.0.1 that records every request and misbehaves when told to. Routes
/// are given by their beginning, such as "api/updates/", and the empty one matches every request.
class StandInServer : public CollectionSite {
public:
    /// The first server of a process points `SSL_CERT_FILE` at `ca_file()`, so make it before starting
    /// threads or child processes.
    StandInServer();
    ~StandInServer();

    /// Such as "https://127.0.0.1:40123/".
    std::string url(Endpoint endpoint = Endpoint::https) const;

    /// The throwaway authority that all servers of this process share.
    static const fs::path& ca_file();

    /// In order of arrival.
    std::vector<ReceivedRequest> requests(std::string_view route = {}) const;

    /// Where several faults would hit a request, the one set last does.
    void misbehave(std::string route, Fault fault);

    /// Forgets every fault. Requests that are being held stay so.
    void behave();

    /// False if no request is being held within `patience`. Without one it waits as long as that takes.
    [[nodiscard]] bool wait_until_holding(std::optional<std::chrono::seconds> patience = std::chrono::seconds(30));

    /// Lets the requests go on that are being held now.
    void release();

private:
    struct ArmedFault {
        std::string route;
        Fault fault;
        std::size_t matches = 0;
    };

    Answer handle(const ReceivedRequest& request);
    Fault record_and_pick_fault(const ReceivedRequest& request);
    void hold();

    mutable std::mutex mutex_;
    std::condition_variable holding_changed_;
    std::vector<ReceivedRequest> requests_;
    std::vector<ArmedFault> faults_;
    bool holding_ = false;
    std::size_t releases_ = 0;
    bool stopping_ = false;

    LoopbackPort refusing_port_;
    std::map<Endpoint, Listener> listeners_;  // last, for their threads use all of the above
};

}  // namespace copperleaf::test
