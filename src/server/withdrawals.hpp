#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/collector.hpp"
#include "store/sqlite.hpp"

namespace copperleaf {

/// One entry of the log in which the server notes what the user withdrew on its website.
struct Withdrawal {
    std::string id;
    std::string fingerprint;
    std::int64_t seq = 0;
};

struct WithdrawalPage {
    std::vector<Withdrawal> items;
    std::int64_t next_after = 0;
    bool has_more = false;
};

Result<void> from_json(const json::value& value, Withdrawal& withdrawal);
Result<void> from_json(const json::value& value, WithdrawalPage& page);

/// Refuses a page, asked for from `after`, that would move the cursor past an entry it doesn't hold.
Result<void> check_withdrawal_page(const WithdrawalPage& page, std::int64_t after);

enum class WithdrawalSync { synced, not_supported };

/// Follows the server's withdrawal log from the stored cursor. Each page commits together with
/// the cursor, so an interrupted sync resumes without skipping an entry.
Result<WithdrawalSync> sync_withdrawals(Connection& db, CollectorClient& client, std::string_view identity);

}  // namespace copperleaf
