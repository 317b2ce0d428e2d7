#pragma once

#include <string>
#include <string_view>

#include "platform/opener.hpp"
#include "server/withdrawals.hpp"
#include "service/service.hpp"

// The user's account on the collection server, and its website.

namespace copperleaf {

struct Account {
    CollectorClient client;
    std::string identity;
    WithdrawalSync withdrawals;
};

/// Proves the token, binds its identity and catches up with its withdrawals.
Result<Account> connect_account(OpenStore& store);

/// The outcome of a check that succeeded.
struct ServerCheck {
    std::string message;
    std::string server_url;
};

/// Uploads nothing, and leaves the status message alone.
Result<ServerCheck> check_server(Service& service);

/// Opens the server's website.
Result<void> open_document(const Service& service, Opener& opener);

/// Opens the website where an uploaded prompt can be withdrawn, which the program never does itself.
Result<void> open_withdrawal(const Service& service, Opener& opener, std::string_view id);

}  // namespace copperleaf
