#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace copperleaf::test {

using Headers = std::map<std::string, std::string>;

struct ReceivedRequest {
    std::string method;
    std::string path;   ///< as sent, not decoded
    std::string query;  ///< without the "?"
    Headers headers;    ///< by lower-case name
    std::string body;
    std::size_t connection = 0;  ///< equal for requests that shared a connection

    /// The path from "api/" or "downloads/" on, so that the server can be addressed under any base path.
    std::string route() const;
};

enum class Delivery {
    whole,
    unsized,  ///< chunked, with no Content-Length
    cut,      ///< the connection closes after half of the announced body
    dropped,  ///< the connection closes without an answer
};

struct Answer {
    int status = 200;
    Headers headers;
    std::string body;
    Delivery delivery = Delivery::whole;
    std::function<void()> at_half_of_body;
};

}  // namespace copperleaf::test
