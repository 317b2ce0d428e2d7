#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"

namespace copperleaf {

/// The one entry of the user's keyring that holds the collector token. Calls come from any thread
/// and may block for as long as the user takes to unlock the keyring.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    /// None only when there is certainly no entry; a locked or unreachable store is a failure.
    virtual Result<std::optional<std::string>> read() = 0;

    virtual Result<void> write(const std::string& token) = 0;

    /// Removing an entry that isn't there succeeds.
    virtual Result<void> remove() = 0;
};

}  // namespace copperleaf
