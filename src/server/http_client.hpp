#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/url.hpp"

namespace copperleaf {

struct HttpSettings {
    std::chrono::seconds connect_timeout;
    std::chrono::seconds total_timeout;  ///< for one request, its answer included
    std::vector<std::string> headers;    ///< whole lines, sent with every request
};

/// A JSON body, which is read in pieces while it is sent.
struct RequestBody {
    std::uint64_t size;
    std::function<Result<std::string_view>(std::uint64_t offset, std::span<char> buffer)> read_at;

    /// The text must outlive the request.
    static RequestBody of(std::string_view text);
};

/// Told the size of each piece of an answer's body, and the whole size if that was announced.
using ProgressCallback = std::function<void(std::size_t piece, std::optional<std::uint64_t> total)>;

struct HttpRequest {
    Url url;
    std::optional<RequestBody> body;  ///< makes the request a POST

    /// How much of the answer's body may be held. None: it is not wanted.
    std::optional<std::size_t> max_answer_bytes;

    ProgressCallback on_progress;
};

enum class BodyFault { incomplete, too_large };

struct HttpAnswer {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  ///< names in lower case

    /// Read only when the answer `succeeded` and the request wanted it.
    Result<std::string, BodyFault> body;

    bool succeeded() const { return status >= 200 && status <= 299; }

    /// The first value of a header, by its name in lower case.
    std::optional<std::string_view> header(std::string_view name) const;
};

/// Blocking HTTP, for one thread at a time, keeping one connection alive between requests.
///
/// Certificates and host names are always checked, against the system's trust store or
/// `SSL_CERT_FILE`. A redirect is never followed. The system's proxy serves https only: plain http
/// would show the token to it.
class HttpClient {
public:
    static Result<HttpClient> create(HttpSettings settings);

    /// Fails only when no answer arrived. What went wrong after the headers is in its `body`.
    Result<HttpAnswer> send(const HttpRequest& request);

private:
    struct Cleanup {
        void operator()(void* handle) const;
    };

    HttpClient(void* handle, HttpSettings settings) : handle_(handle), settings_(std::move(settings)) {}

    std::unique_ptr<void, Cleanup> handle_;
    HttpSettings settings_;
};

}  // namespace copperleaf
