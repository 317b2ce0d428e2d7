#pragma once

#include <optional>

#include "server/http_client.hpp"

namespace copperleaf::fuzz {

/// What every request gets, in a target that links this. With none, it finds no server. Either way
/// nothing reaches the network, whatever address the fuzzer has made up.
inline std::optional<HttpAnswer> scripted_answer;

}  // namespace copperleaf::fuzz
