#pragma once

#include "base/result.hpp"

namespace copperleaf {

/// The registration that starts the program in the background when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual Result<bool> is_registered() = 0;
    virtual Result<void> set_registered(bool registered) = 0;
};

}  // namespace copperleaf
