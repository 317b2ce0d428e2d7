#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "store/sqlite.hpp"

// Three names for where prompts go:
//  - a *binding* is a server address with a token;
//  - an *identity* is an account on a server, which that server reports for a binding;
//  - a *collection target* is a Codex folder with an identity, or with a binding whose identity is
//    not known yet. Tracking windows are kept per target, so they survive a new token.

namespace copperleaf {

/// The same whether or not a stored configuration was loaded with its token.
Result<std::string> binding_key(const AppConfig& config);

Result<std::string> collection_target(Connection& db, const AppConfig& config);

/// The identity of the configured binding, if that is the binding a server confirmed last.
Result<std::optional<std::string>> confirmed_identity(Connection& db, const AppConfig& config);

/// Records that the configured binding belongs to `identity`, and moves its windows over.
Result<void> bind_target(Connection& db, const AppConfig& config, std::string_view identity);

}  // namespace copperleaf
