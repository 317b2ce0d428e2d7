#pragma once

#include <string>
#include <string_view>

#include "base/time.hpp"
#include "store/sqlite.hpp"

// A prompt's fingerprint changes when its text is cleaned or its folder is moved. What is known of it
// must follow, or it would be uploaded against the user's will, or twice. The caller holds a transaction.

namespace copperleaf {

/// The two names of a prompt.
struct PromptNames {
    std::string id;
    std::string fingerprint;
};

/// Reads the columns `id` and `fingerprint`.
Result<PromptNames> read_names_row(const Row& row);

/// For a stored prompt that gives way to another row: the new fingerprint takes over the exclusion,
/// the receipts and the withdrawals of the former one. An exclusion outweighs a restoration.
Result<void> inherit_history(Connection& db, std::string_view fingerprint, const PromptNames& former, Time now);

/// The receipts and the withdrawals alone.
Result<void> inherit_server_records(Connection& db, std::string_view fingerprint, const PromptNames& former);

/// Of two fingerprints that stand for one text, gives the first the decision on the second, if that was
/// made later. It never lifts the exclusion of a stored prompt.
Result<void> adopt_later_decision(Connection& db, std::string_view fingerprint, std::string_view other);

/// Remembers that the prompt that had the id `former` has `id` now.
Result<void> note_replaced_id(Connection& db, std::string_view former, std::string_view id);

/// The id that the prompt of `id` has now, which is `id` itself unless that was replaced. A replaced id
/// whose prompt is gone since fails as an id out of scope does.
Result<std::string> current_id(Connection& db, std::string_view id);

}  // namespace copperleaf
