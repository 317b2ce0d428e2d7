/*
 * Runs a small HTTP or HTTPS server on a loopback port, with httplib parsing and writing the
 * messages over sockets that this code owns. An acceptor thread takes each client and gives it a
 * `Connection` with its own thread, which reads requests through a `Wire`, passes them to the
 * handler and sends the `Answer` as its `delivery` asks. Handlers therefore run concurrently.
 * Shutdown goes by `::shutdown`, which wakes blocked threads, followed by the joins in the
 * `std::jthread` destructors, so the order of members matters.
 */
#include "support/stand_in/listener.hpp"

#include <atomic>
#include <list>
#include <system_error>

#include <httplib.h>
#include <netinet/tcp.h>

#include "base/ascii.hpp"

namespace copperleaf::test {
namespace {

void check_call(int result) {
    if (result < 0) {
        throw std::system_error(errno, std::generic_category(), "stand-in server");
    }
}

/// The bytes of one connection, decrypted if it speaks TLS.
class Wire : public httplib::Stream {
public:
    // Builds the chain from the buffer down to the socket, with TLS between them if asked for.
    // `BIO_NOCLOSE` leaves the descriptor to the `File` that owns it, while `BIO_free_all` frees
    // the whole chain.
    Wire(int socket, SSL_CTX* tls) : socket_(socket), chain_(BIO_new(BIO_f_buffer()), BIO_free_all) {
        if (tls != nullptr) {
            BIO_push(chain_.get(), BIO_new_ssl(tls, /*client=*/0));
        }
        BIO_push(chain_.get(), BIO_new_socket(socket, BIO_NOCLOSE));
    }

    ssize_t read(char* bytes, std::size_t size) override {
        return BIO_read(chain_.get(), bytes, static_cast<int>(size));
    }

    ssize_t write(const char* bytes, std::size_t size) override {
        const int written = BIO_write(chain_.get(), bytes, static_cast<int>(size));
        // The buffer would hold small writes back, so each one is flushed before it counts as
        // sent.
        return written > 0 && BIO_flush(chain_.get()) > 0 ? written : -1;
    }

    // Claims to be ready at once, so waiting happens in the blocking `read`, which `hang_up` can
    // end.
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    void get_remote_ip_and_port(std::string& /*ip*/, int& /*port*/) const override {}
    void get_local_ip_and_port(std::string& /*ip*/, int& /*port*/) const override {}
    socket_t socket() const override { return socket_; }

private:
    int socket_;
    std::shared_ptr<BIO> chain_;
};

ReceivedRequest received(const httplib::Request& request, std::size_t connection) {
    const auto mark = request.target.find('?');
    ReceivedRequest copy{.method = request.method,
                         .path = request.target.substr(0, mark),
                         .query = mark == std::string::npos ? "" : request.target.substr(mark + 1),
                         .body = request.body,
                         .connection = connection};
    for (const auto& [name, value] : request.headers) {
        // The library files the connection's two ends among the headers.
        if (!name.starts_with("REMOTE_") && !name.starts_with("LOCAL_")) {
            // `emplace` keeps the first value when a header is repeated.
            copy.headers.emplace(ascii_lower(name), value);
        }
    }
    return copy;
}

/// False closes the connection.
bool send_body(const Answer& answer, httplib::DataSink& sink) {
    const auto send = [&sink](std::string_view bytes) {
        return bytes.empty() || sink.write(bytes.data(), bytes.size());
    };
    const std::string_view body = answer.body;
    // Five bytes go out as two and then three, with the callback in between. A `cut` answer also
    // runs the callback, then stops.
    if (!send(body.substr(0, body.size() / 2))) {
        return false;
    }
    if (answer.at_half_of_body) {
        answer.at_half_of_body();
    }
    return answer.delivery != Delivery::cut && send(body.substr(body.size() / 2));
}

void fill_response(Answer&& answer, httplib::Response& response) {
    const auto* type = answer.body.starts_with('{') ? "application/json" : "application/octet-stream";
    // The library calls the content providers after the handler has returned, so they share
    // ownership of the answer.
    const auto shared = std::make_shared<const Answer>(std::move(answer));
    response.status = shared->status;
    response.headers.insert(shared->headers.begin(), shared->headers.end());
    if (shared->delivery == Delivery::unsized) {
        response.set_chunked_content_provider(type, [shared](std::size_t /*offset*/, httplib::DataSink& sink) {
            const bool sent = send_body(*shared, sink);
            sink.done();
            return sent;
        });
    } else if (!shared->body.empty()) {
        response.set_content_provider(shared->body.size(), type,
                                      [shared](std::size_t /*offset*/, std::size_t /*length*/,
                                               httplib::DataSink& sink) { return send_body(*shared, sink); });
    }
}

/// One client, served on a thread of its own. The library reads and writes the messages, but the socket
/// stays here: its own loop can neither hang up on a request nor stop while a connection is idle.
class Connection : httplib::Server {
public:
    Connection(File socket, SSL_CTX* tls, const Listener::Handler& handler) : socket_(std::move(socket)) {
        static std::atomic<std::size_t> connections = 0;
        // The handler is held by reference and must outlive the connection. Ids start at 1 and are
        // unique across all listeners of the process.
        const auto respond = [this, &handler, id = ++connections](const auto& request, auto& response) {
            auto answer = handler(received(request, id));
            if (answer.delivery == Delivery::dropped) {
                // The response is still filled in below, but the socket is already shut down, so
                // the client gets none of it.
                hang_up();
            }
            fill_response(std::move(answer), response);
        };
        Get(".*", respond).Post(".*", respond);
        svr_sock_ = socket_.descriptor();  // without one, the library believes it is stopping and sends no body
        // Started last, since the thread uses the routes and the socket set up above.
        thread_ = std::jthread(&Connection::serve, this, tls);
    }

    // Wakes a thread blocked in a read. `thread_` is declared last, so it is joined before the
    // members it uses are destroyed.
    ~Connection() override { hang_up(); }

    bool has_ended() const { return ended_; }

private:
    void serve(SSL_CTX* tls) {
        Wire wire(socket_.descriptor(), tls);
        bool closed = false;
        while (!closed && process_request(wire, /*close_connection=*/false, closed, nullptr)) {
        }
        // The descriptor stays open until the object is erased, so the client has to be told of
        // the end here.
        hang_up();
        ended_ = true;
    }

    // Shuts down without closing, so the descriptor's number cannot be reused while the other
    // thread still works with it. Repeated calls do no harm.
    void hang_up() const { ::shutdown(socket_.descriptor(), SHUT_RDWR); }

    File socket_;
    std::atomic<bool> ended_ = false;
    std::jthread thread_;
};

}  // namespace

LoopbackPort::LoopbackPort() : socket(File::adopt(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)).value()) {
    sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    check_call(::bind(socket.descriptor(), reinterpret_cast<sockaddr*>(&address), size));
    // Binding to port 0 lets the system choose a free port, which is read back here.
    check_call(::getsockname(socket.descriptor(), reinterpret_cast<sockaddr*>(&address), &size));
    number = ntohs(address.sin_port);
}

Listener::Listener(TlsContext tls, Handler handler) : tls_(std::move(tls)), handler_(std::move(handler)) {
    constexpr int on = 1;  // accepted sockets inherit the option
    check_call(::setsockopt(port_.socket.descriptor(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on));
    // Listening starts before the thread does, so clients can connect as soon as the constructor
    // returns.
    check_call(::listen(port_.socket.descriptor(), SOMAXCONN));
    acceptor_ = std::jthread([this] { accept_connections(); });
}

// Once the accept loop ends, `acceptor_` is joined first, being the last member, while the
// handler, TLS context and port still exist.
Listener::~Listener() {
    ::shutdown(port_.socket.descriptor(), SHUT_RDWR);  // makes `accept4` fail
}

void Listener::accept_connections() const {
    // A list, because a `Connection` cannot be moved: its thread and routes hold its address.
    // Leaving the function hangs up and joins those that remain.
    std::list<Connection> connections;
    while (auto socket = File::adopt(::accept4(port_.socket.descriptor(), nullptr, nullptr, SOCK_CLOEXEC))) {
        // Finished connections are removed only when the next client arrives. Erasing one joins a
        // thread that has nothing left to do.
        std::erase_if(connections, std::mem_fn(&Connection::has_ended));
        connections.emplace_back(*std::move(socket), tls_.get(), handler_);
    }
}

}  // namespace copperleaf::test
