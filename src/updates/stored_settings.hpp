#pragma once

#include "base/url.hpp"
#include "service/service.hpp"

// What updating reads from the database and notes there. None of it touches the credential store,
// which may be slow or locked while the window's thread asks for the status.

namespace copperleaf {

Result<AppConfig> stored_config(const Service& service);
Result<Url> configured_server(const Service& service);

/// Notes that the server was asked for updates today, by the user's calendar.
Result<void> mark_update_day(const Service& service, const Url& server);
Result<bool> was_checked_today(const Service& service, const Url& server);

}  // namespace copperleaf
