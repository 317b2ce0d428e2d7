#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/url.hpp"
#include "base/version.hpp"
#include "server/client_policy.hpp"
#include "server/http_client.hpp"
#include "updates/status.hpp"

// The server's side of an update, described in docs/server-api.md. No request carries the token.

namespace copperleaf {

/// A newer version, with its package for this platform.
struct Release {
    Version version;
    std::optional<std::string> notes;  ///< cut to what the dialog shows
    Url url;
    std::string signature;  ///< a minisign signature file, in base64
};

/// `normalize_server_url` without its exception for the loopback host.
Result<Url> require_https_server(std::string_view text);

/// What a feed's text offers. None when that is no newer than the running version.
UpdateResult<std::optional<Release>> parse_feed(std::string_view text);

UpdateResult<std::optional<Release>> fetch_release(const Url& server);

/// Refuses a release that the server's own policy would not accept, or whose package lies anywhere
/// but in that server's update folder.
UpdateResult<void> check_release(const Release& release, const Url& server, const ClientPolicy& policy);

/// The bytes are not verified yet.
UpdateResult<std::string> download_package(const Release& release, ProgressCallback on_progress);

}  // namespace copperleaf
