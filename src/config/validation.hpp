#pragma once

#include <cstddef>

#include "base/result.hpp"
#include "config/app_config.hpp"

namespace copperleaf {

constexpr std::size_t max_token_bytes = 8192;
constexpr std::size_t max_session_id_bytes = 1024;

/// Checks the configuration and brings it into canonical form, which holds enabled rules only.
/// After a failure the record may be partly changed and must be discarded.
Result<void> validate_config(AppConfig& config);

}  // namespace copperleaf
