#pragma once

#include "base/result.hpp"
#include "base/url.hpp"

namespace copperleaf {

/// Hands an address to the user's default browser. Calls come from any thread.
class Opener {
public:
    virtual ~Opener() = default;

    virtual Result<void> open(const Url& address) = 0;
};

}  // namespace copperleaf
