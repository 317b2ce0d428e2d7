#include "server/http_client.hpp"

#include <algorithm>

#include <curl/curl.h>

#include "base/ascii.hpp"
#include "base/environment.hpp"
#include "base/text.hpp"

namespace copperleaf {
namespace {

/// One request on a libcurl handle, with what its callbacks have gathered.
class Transfer {
public:
    Transfer(CURL* handle, const HttpSettings& settings, const HttpRequest& request)
        : handle_(handle), request_(request) {
        curl_easy_reset(handle_);  // keeps the open connection
        set_destination();
        set_limits(settings);
        set_headers(settings);
        set_body();
        set(CURLOPT_HEADERFUNCTION, &callback<&Transfer::receive_header>);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_WRITEFUNCTION, &callback<&Transfer::receive_body>);
        set(CURLOPT_WRITEDATA, this);
    }

    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    Result<HttpAnswer> run() {
        // A request that lacks one of its settings, such as a certificate check, must not go out.
        const CURLcode code = setup_ == CURLE_OK ? curl_easy_perform(handle_) : setup_;
        if (!headers_complete_) {
            return fail(curl_easy_strerror(code));
        }
        if (code != CURLE_OK && answer_.body && wants_body()) {
            answer_.body = tl::unexpected(BodyFault::incomplete);
        }
        return std::move(answer_);
    }

private:
    /// Any count but the one offered stops a transfer.
    static constexpr std::size_t stop = CURL_READFUNC_ABORT;

    template <std::size_t (Transfer::*Member)(std::span<char>)>
    static std::size_t callback(char* bytes, std::size_t size, std::size_t count, void* self) {
        return (static_cast<Transfer*>(self)->*Member)({bytes, size * count});
    }

    template <class Value>
    void set(CURLoption option, Value value) {
        if (setup_ == CURLE_OK) {
            setup_ = curl_easy_setopt(handle_, option, value);
        }
    }

    void set_destination() {
        // The address is canonical already, so libcurl has nothing to read differently or tidy up.
        set(CURLOPT_URL, request_.url.text().c_str());
        set(CURLOPT_PATH_AS_IS, 1L);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (const auto file = environment_variable("SSL_CERT_FILE"); file && !file->empty()) {
            set(CURLOPT_CAINFO, file->c_str());
        }
        if (request_.url.scheme == "http") {
            set(CURLOPT_PROXY, "");
        }
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's answer is not the server's
    }

    void set_limits(const HttpSettings& settings) {
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_MAXCONNECTS, 1L);
        set(CURLOPT_CONNECTTIMEOUT, long{settings.connect_timeout.count()});
        set(CURLOPT_TIMEOUT, long{settings.total_timeout.count()});
    }

    void set_headers(const HttpSettings& settings) {
        for (const auto& line : settings.headers) {
            add_header(line.c_str());
        }
        if (request_.body) {
            add_header("Content-Type: application/json");
            add_header("Expect:");  // or a long prompt would wait for "100 Continue"
        }
        set(CURLOPT_HTTPHEADER, header_lines_.get());
    }

    void add_header(const char* line) {
        if (curl_slist* longer = curl_slist_append(header_lines_.get(), line)) {
            static_cast<void>(header_lines_.release());  // `longer` begins with it
            header_lines_.reset(longer);
        } else {
            setup_ = CURLE_OUT_OF_MEMORY;
        }
    }

    /// libcurl is given no way to rewind the body, so it never repeats a POST of its own accord.
    void set_body() {
        if (!request_.body) {
            return;
        }
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body->size));
        set(CURLOPT_READFUNCTION, &callback<&Transfer::send_body>);
        set(CURLOPT_READDATA, this);
    }

    std::size_t send_body(std::span<char> buffer) {
        const auto piece = request_.body->read_at(sent_, buffer);
        if (!piece) {
            return stop;
        }
        sent_ += piece->size();
        return piece->size();
    }

    std::size_t receive_header(std::span<char> bytes) {
        constexpr std::size_t max_header_bytes = 262'144;
        header_bytes_ += bytes.size();
        if (header_bytes_ > max_header_bytes) {
            return stop;
        }
        const std::string_view line(bytes.data(), bytes.size());
        if (headers_complete_) {
            return bytes.size();  // a trailer
        }
        if (line == "\r\n" || line == "\n") {
            return end_headers() ? bytes.size() : stop;
        }
        if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            answer_.headers.emplace_back(ascii_lower(line.substr(0, colon)), header_value(line.substr(colon + 1)));
        }
        return bytes.size();
    }

    static std::string_view header_value(std::string_view text) {
        text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
        return text.substr(0, text.find_first_of("\r\n"));
    }

    /// Tells whether the transfer should go on.
    bool end_headers() {
        long status = 0;
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
        constexpr long switching_protocols = 101;
        if (status < 200 && status != switching_protocols) {
            answer_.headers.clear();  // an interim answer; the real one follows
            return true;
        }
        answer_.status = static_cast<int>(status);
        headers_complete_ = true;
        return wants_body();
    }

    bool wants_body() const { return answer_.succeeded() && request_.max_answer_bytes; }

    std::size_t receive_body(std::span<char> piece) {
        if (answer_.body->size() + piece.size() > request_.max_answer_bytes) {
            answer_.body = tl::unexpected(BodyFault::too_large);
            return stop;
        }
        answer_.body->append(piece.data(), piece.size());
        if (request_.on_progress) {
            request_.on_progress(piece.size(), announced_size());
        }
        return piece.size();
    }

    std::optional<std::uint64_t> announced_size() const {
        curl_off_t size = -1;
        curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
        return size < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(size));
    }

    CURL* handle_;
    const HttpRequest& request_;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_lines_{nullptr, curl_slist_free_all};
    CURLcode setup_ = CURLE_OK;
    std::uint64_t sent_ = 0;
    std::size_t header_bytes_ = 0;
    bool headers_complete_ = false;
    HttpAnswer answer_;
};

}  // namespace

RequestBody RequestBody::of(std::string_view text) {
    return {text.size(), [text](std::uint64_t offset, std::span<char> buffer) -> Result<std::string_view> {
                return std::string_view(buffer.data(), text.copy(buffer.data(), buffer.size(), offset));
            }};
}

std::optional<std::string_view> HttpAnswer::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

void HttpClient::Cleanup::operator()(void* handle) const {
    curl_easy_cleanup(handle);
}

Result<HttpClient> HttpClient::create(HttpSettings settings) {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* handle = initialised == CURLE_OK ? curl_easy_init() : nullptr;
    if (handle == nullptr) {
        return fail(curl_easy_strerror(CURLE_FAILED_INIT));
    }
    return HttpClient(handle, std::move(settings));
}

Result<HttpAnswer> HttpClient::send(const HttpRequest& request) {
    return Transfer(handle_.get(), settings_, request).run();
}

}  // namespace copperleaf
