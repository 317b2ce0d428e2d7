#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/time.hpp"
#include "store/sqlite.hpp"

namespace copperleaf {

/// Excludes every stored prompt, tracked or not, that holds a keyword and about which nothing has been
/// decided yet. Removing a keyword restores nothing. Returns how many fingerprints it excluded.
Result<std::uint64_t> apply_keyword_exclusions(Connection& db, const std::vector<std::string>& keywords, Time now);

}  // namespace copperleaf
