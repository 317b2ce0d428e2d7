#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "base/files.hpp"
#include "support/stand_in/authority.hpp"
#include "support/stand_in/exchange.hpp"

namespace copperleaf::test {

/// A free port of 127.0.0.1, reserved while the object lives. It refuses connections until someone listens.
struct LoopbackPort {
    LoopbackPort();

    File socket;
    std::uint16_t number = 0;
};

/// Serves HTTP on a loopback port, one thread per connection. It listens from construction on, and
/// destruction closes every connection at once, idle ones too.
class Listener {
public:
    using Handler = std::function<Answer(const ReceivedRequest&)>;

    /// Plain HTTP when `tls` is null.
    Listener(TlsContext tls, Handler handler);
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener();

    std::uint16_t port() const { return port_.number; }

private:
    void accept_connections() const;

    TlsContext tls_;
    Handler handler_;
    LoopbackPort port_;
    std::jthread acceptor_;
};

}  // namespace copperleaf::test
