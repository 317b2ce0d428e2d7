/*
 * Answers requests either through the inherited `answer` or as an armed fault dictates. A listener
 * passes each request to `handle`, which records it, picks a fault, builds the reply and may park
 * the thread in `hold` until `release` or the destructor wakes it. One mutex guards the requests,
 * the faults and the holding state. `handle` itself runs without it, since `hold` and
 * `record_and_pick_fault` each lock it.
 */
#include "support/stand_in_server.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace copperleaf::test {
namespace {

/// The TLS material of the process.
struct Certificates {
    Certificates() {
        const std::string loopback = "DNS:localhost,IP:127.0.0.1";
        const CertificateAuthority trusted("Stand-in authority");
        // `Endpoint::refused` has no entry, so no listener is made for it and `url` takes its port
        // from `refusing_port_`.
        contexts = {{Endpoint::http, nullptr},
                    {Endpoint::https, trusted.issue(loopback)},
                    {Endpoint::untrusted, CertificateAuthority("Unknown authority").issue(loopback)},
                    {Endpoint::wrong_host, trusted.issue("DNS:elsewhere.invalid")}};
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the variable names it.
        std::ofstream(ca_file.path()) << trusted.certificate_pem();
        ::setenv("SSL_CERT_FILE", ca_file.path().c_str(), /*replace=*/1);
    }

    TemporaryFile ca_file = TemporaryFile::create().value();
    std::map<Endpoint, TlsContext> contexts;
};

const Certificates& certificates() {
    static const Certificates instance;
    return instance;
}

void override_headers(Headers& headers, const Headers& overrides) {
    for (const auto& [name, value] : overrides) {
        headers[name] = value;
    }
    std::erase_if(headers, [](const auto& header) { return header.second.empty(); });
}

}  // namespace

StandInServer::StandInServer() {
    for (const auto& [endpoint, tls] : certificates().contexts) {
        listeners_.try_emplace(endpoint, tls, std::bind_front(&StandInServer::handle, this));
    }
}

// The lock is given up when this body ends, before the members are destroyed, so that held
// requests can wake and finish.
StandInServer::~StandInServer() {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
    holding_changed_.notify_all();
}

std::string StandInServer::url(Endpoint endpoint) const {
    const auto port = endpoint == Endpoint::refused ? refusing_port_.number : listeners_.at(endpoint).port();
    return fmt::format("{}://127.0.0.1:{}/", endpoint == Endpoint::http ? "http" : "https", port);
}

const fs::path& StandInServer::ca_file() {
    return certificates().ca_file.path();
}

std::vector<ReceivedRequest> StandInServer::requests(std::string_view route) const {
    const std::scoped_lock lock(mutex_);
    std::vector<ReceivedRequest> matching;
    std::ranges::copy_if(requests_, std::back_inserter(matching),
                         [route](const auto& request) { return request.route().starts_with(route); });
    return matching;
}

void StandInServer::misbehave(std::string route, Fault fault) {
    const std::scoped_lock lock(mutex_);
    faults_.push_back({std::move(route), std::move(fault)});
}

void StandInServer::behave() {
    const std::scoped_lock lock(mutex_);
    faults_.clear();
}

bool StandInServer::wait_until_holding(std::optional<std::chrono::seconds> patience) {
    std::unique_lock lock(mutex_);
    const auto held = [this] { return holding_ || stopping_; };
    if (patience) {
        // `stopping_` ends the wait too, hence the second look at `holding_`.
        return holding_changed_.wait_for(lock, *patience, held) && holding_;
    }
    holding_changed_.wait(lock, held);
    return holding_;
}

void StandInServer::release() {
    const std::scoped_lock lock(mutex_);
    holding_ = false;
    ++releases_;
    holding_changed_.notify_all();
}

Answer StandInServer::handle(const ReceivedRequest& request) {
    const auto fault = record_and_pick_fault(request);
    // A made-up answer skips `answer`, which is why such a request changes nothing.
    auto reply = fault.status || fault.body ? Answer{.body = fault.body.value_or("")} : answer(request);
    reply.status = fault.status.value_or(reply.status);
    override_headers(reply.headers, fault.headers);
    reply.delivery = fault.delivery;
    // By now `answer` has run: a request held here has already taken effect.
    if (fault.hold == Hold::before_answer) {
        hold();
    } else if (fault.hold == Hold::at_half_of_body) {
        reply.at_half_of_body = [this] { hold(); };
    }
    return reply;
}

Fault StandInServer::record_and_pick_fault(const ReceivedRequest& request) {
    const std::scoped_lock lock(mutex_);
    requests_.push_back(request);
    Fault picked;
    for (auto& [route, fault, matches] : faults_) {
        // Counts matches even if a later fault wins. With `from` 3 and `times` 1, the third match
        // gives 3 - 3 = 0 < 1 and is hit; the fourth gives 1 and isn't.
        if (request.route().starts_with(route) && ++matches >= fault.from &&
            (!fault.times || matches - fault.from < *fault.times)) {
            picked = fault;
        }
    }
    return picked;
}

void StandInServer::hold() {
    std::unique_lock lock(mutex_);
    holding_ = true;
    holding_changed_.notify_all();
    // Compares a count rather than `holding_`, which another request may set again before this
    // thread wakes.
    holding_changed_.wait(lock, [this, before = releases_] { return stopping_ || releases_ != before; });
}

}  // namespace copperleaf::test
