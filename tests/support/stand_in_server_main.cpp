// stand-in-server: `StandInServer` for tests that aren't written in C++.
//
// It prints one line at the start:
//
//     {"http":URL,"https":URL,"untrusted":URL,"wrong_host":URL,"refused":URL,"ca_file":PATH,"token":…,"owner":…}
//
// Clients trust it by setting SSL_CERT_FILE to `ca_file`. It then reads one order per line, such as
// {"order":"withdraw","id":"…"}, answers each with {"result":…} or {"error":"text"}, and exits at the
// end of its input. Members marked "?" may be left out; stand_in_server.hpp explains them all.
//
//     order               members                           result
//     add_token           token, owner?
//     revoke_token        token
//     prompts             owner?                            the uploaded objects, in order of arrival
//     source_types        owner?                            {id: tracking kind}
//     withdraw            id, fingerprint?, owner?
//     set_policy          minimum_version, latest_version?
//     set_feed            feed (null for no release)
//     add_package         name, file (a path to read)
//     requests            route?                            [{method, path, query, headers, body, connection}]
//     misbehave           route, status?, headers?, body?, from?, times?,
//                         delivery? ("whole", "unsized", "cut", "dropped"),
//                         hold? ("never", "before_answer", "at_half_of_body")
//     behave
//     wait_until_holding                                    true once a request is being held, however long that takes
//     release

#include <iostream>

#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

#include "support/stand_in_server.hpp"
#include "support/temporary_folder.hpp"

namespace copperleaf::test {
namespace {

/// Reading a member that is missing or of another type throws, which `run_order` reports.
class Order {
public:
    explicit Order(json::object members) : members_(std::move(members)) {}

    template <class T = std::string>
    T get(std::string_view name) const {
        return json::value_to<T>(members_.at(name));
    }

    template <class T = std::string>
    std::optional<T> find(std::string_view name) const {
        const auto* member = members_.if_contains(name);
        return member == nullptr || member->is_null() ? std::nullopt : std::optional(get<T>(name));
    }

    std::string owner() const { return find("owner").value_or(StandInServer::owner); }

private:
    json::object members_;
};

Fault read_fault(const Order& order) {
    static const std::map<std::string, Delivery> deliveries{{"whole", Delivery::whole},
                                                            {"unsized", Delivery::unsized},
                                                            {"cut", Delivery::cut},
                                                            {"dropped", Delivery::dropped}};
    static const std::map<std::string, Hold> holds{
        {"never", Hold::never}, {"before_answer", Hold::before_answer}, {"at_half_of_body", Hold::at_half_of_body}};
    return {.status = order.find<int>("status"),
            .headers = order.find<Headers>("headers").value_or(Headers()),
            .body = order.find("body"),
            .delivery = deliveries.at(order.find("delivery").value_or("whole")),
            .hold = holds.at(order.find("hold").value_or("never")),
            .from = order.find<std::size_t>("from").value_or(1),
            .times = order.find<std::size_t>("times")};
}

json::value describe(const std::vector<ReceivedRequest>& requests) {
    json::array list;
    for (const auto& request : requests) {
        list.push_back({{"method", request.method},
                        {"path", request.path},
                        {"query", request.query},
                        {"headers", json::value_from(request.headers)},
                        {"body", request.body},
                        {"connection", request.connection}});
    }
    return list;
}

json::value carry_out(StandInServer& server, const Order& order) {
    json::value result;
    const std::map<std::string, std::function<void()>> orders{
        {"add_token", [&] { server.add_token(order.get("token"), order.owner()); }},
        {"revoke_token", [&] { server.revoke_token(order.get("token")); }},
        {"prompts", [&] { result = json::value_from(server.prompts(order.owner())); }},
        {"source_types", [&] { result = json::value_from(server.source_types(order.owner())); }},
        {"withdraw", [&] { server.withdraw(order.get("id"), order.find("fingerprint").value_or(""), order.owner()); }},
        {"set_policy", [&] { server.set_policy(order.get("minimum_version"), order.find("latest_version")); }},
        {"set_feed", [&] { server.set_feed(order.get<json::value>("feed")); }},
        {"add_package", [&] { server.add_package(order.get("name"), read_file(order.get("file")).value()); }},
        {"requests", [&] { result = describe(server.requests(order.find("route").value_or(""))); }},
        {"misbehave", [&] { server.misbehave(order.get("route"), read_fault(order)); }},
        {"behave", [&] { server.behave(); }},
        // The tests written in another language wait as long as the machine takes.
        {"wait_until_holding", [&] { result = server.wait_until_holding(std::nullopt); }},
        {"release", [&] { server.release(); }},
    };
    orders.at(order.get("order"))();
    return result;
}

json::object run_order(StandInServer& server, const std::string& line) {
    try {
        return {{"result", carry_out(server, Order(parse_json(line).value().as_object()))}};
    } catch (const std::exception& failure) {
        return {{"error", fmt::format("can't carry out {}: {}", line, failure.what())}};
    }
}

void print_line(const json::object& line) {
    std::cout << line << '\n' << std::flush;
}

void serve() {
    StandInServer server;
    print_line({{"http", server.url(Endpoint::http)},
                {"https", server.url(Endpoint::https)},
                {"untrusted", server.url(Endpoint::untrusted)},
                {"wrong_host", server.url(Endpoint::wrong_host)},
                {"refused", server.url(Endpoint::refused)},
                {"ca_file", StandInServer::ca_file().string()},
                {"token", StandInServer::token},
                {"owner", StandInServer::owner}});
    for (std::string line; std::getline(std::cin, line);) {
        print_line(run_order(server, line));
    }
}

}  // namespace
}  // namespace copperleaf::test

int main() {
    copperleaf::test::serve();
}
