#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace copperleaf {

/// A new version-4 UUID, lowercase and hyphenated.
std::string random_uuid();

/// The lowercase hyphenated form of a UUID written bare, hyphenated, in braces or as a URN.
std::optional<std::string> normalize_uuid(std::string_view text);

}  // namespace copperleaf
