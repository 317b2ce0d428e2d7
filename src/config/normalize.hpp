#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/url.hpp"

// The canonical forms of what the user enters. Addresses and paths are hashed into stored
// identities, so a change to these rules orphans existing records.

namespace copperleaf {

/// An address that the token may be sent to: HTTPS, or HTTP on the loopback host, with no account,
/// query or fragment. Its path ends with "/", so that API paths resolve beneath it.
Result<Url> normalize_server_url(std::string_view text);

/// The key of a project folder: resolved if it exists, with "/" as separator and none at the end,
/// and in lower case if it begins with a drive letter.
std::string normalize_path(std::string_view text);

/// `normalize_path` without the resolving: the key that the path has while it is no link.
std::string normalize_spelling(std::string_view text);

/// Trims the keywords, and drops blank ones and those that repeat another but for ASCII case.
std::vector<std::string> normalize_keywords(const std::vector<std::string>& keywords);

}  // namespace copperleaf
