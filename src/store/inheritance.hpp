#pragma once

#include <string>
#include <string_view>

#include "base/time.hpp"
#include "store/sqlite.hpp"

namespace copperleaf {

/// The two names of a stored prompt.
struct PromptNames {
    std::string id;
    std::string fingerprint;
};

/// For a prompt whose fingerprint changes, because its text was cleaned or its folder was moved: the
/// new fingerprint takes over the exclusion, the receipts and the withdrawals of the former one. So
/// the prompt is neither uploaded against the user's will nor uploaded twice. To be called inside a
/// transaction.
Result<void> inherit_history(Connection& db, std::string_view fingerprint, const PromptNames& former, Time now);

}  // namespace copperleaf
