#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"

namespace copperleaf {

/// Writing takes more than reading where the user has no keyring yet: one must be created.
enum class KeyringUse { read, write };

/// The one entry of the user's keyring that holds the collector token. Calls come from any thread,
/// and each ends within a limited time, whatever becomes of the keyring. A locked one fails them:
/// asking the user is left to `unlock`.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    /// None only when there is certainly no entry; a locked or unreachable store is a failure.
    virtual Result<std::optional<std::string>> read() = 0;

    virtual Result<void> write(const std::string& token) = 0;

    /// Removing an entry that isn't there succeeds.
    virtual Result<void> remove() = 0;

    /// Whether that use has to wait for `unlock`.
    virtual Result<bool> is_locked(KeyringUse use) = 0;

    /// Shows the keyring's dialog, and gives the user's answer: success if the keyring is ready for that use
    /// afterwards, else why not. A failure of its own means that nobody could answer, since the keyring couldn't
    /// show the dialog or ended with it.
    virtual Result<Result<void>> unlock(KeyringUse use) = 0;
};

}  // namespace copperleaf
