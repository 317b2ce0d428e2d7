// The input is an address. Its written form is hashed into identities, and libcurl connects by it.

#include "base/url.hpp"

#include <memory>

#include <curl/curl.h>

#include "base/text.hpp"
#include "config/normalize.hpp"
#include "target.hpp"

namespace copperleaf::fuzz {
namespace {

std::optional<std::string> curl_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    curl_url_get(url, part, &text, CURLU_DEFAULT_PORT);
    const std::unique_ptr<char, decltype(&curl_free)> owner(text, curl_free);
    return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

/// The address that was checked is the one that is contacted, if any is.
void check_curl_agrees(const Url& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> seen(curl_url(), curl_url_cleanup);
    if (curl_url_set(seen.get(), CURLUPART_URL, url.text().c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
        return;
    }
    REQUIRE(curl_part(seen.get(), CURLUPART_SCHEME) == url.scheme);
    REQUIRE(curl_part(seen.get(), CURLUPART_HOST) == url.host);
    REQUIRE(curl_part(seen.get(), CURLUPART_PORT) ==
            std::to_string(url.port.value_or(url.scheme == "https" ? 443 : 80)));
    REQUIRE(curl_part(seen.get(), CURLUPART_PATH) == url.path);
}

}  // namespace

void check(std::string_view input) {
    const auto text = to_valid_utf8(input);
    if (const auto url = Url::parse(text)) {
        REQUIRE(Url::parse(url->text()) == url);
    }
    if (const auto server = normalize_server_url(text)) {
        REQUIRE(normalize_server_url(server->text()) == *server);
        check_curl_agrees(server->join("api/collector/prompts"));
    }
}

}  // namespace copperleaf::fuzz
