/*
 * Cuts the path at the earlier marker; `npos`, being the largest value, loses to any match.
 */
#include "support/stand_in/exchange.hpp"

#include <algorithm>

namespace copperleaf::test {

std::string ReceivedRequest::route() const {
    const auto start = std::min(path.find("/api/"), path.find("/downloads/"));
    return start == std::string::npos ? path : path.substr(start + 1);
}

}  // namespace copperleaf::test
