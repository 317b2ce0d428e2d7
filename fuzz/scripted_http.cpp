/*
 * Defines `HttpClient::send` to return a copy of the scripted answer, or fail.
 */
#include "scripted_http.hpp"

namespace copperleaf {

Result<HttpAnswer> HttpClient::send(const HttpRequest& /*request*/) {
    if (!fuzz::scripted_answer) {
        return fail("no server");
    }
    return *fuzz::scripted_answer;
}

}  // namespace copperleaf
