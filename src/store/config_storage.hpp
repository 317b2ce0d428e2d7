#pragma once

#include "config/app_config.hpp"
#include "platform/credential_store.hpp"
#include "store/sqlite.hpp"

// The configuration is stored in two places: its token in the credential store, and all the rest as
// JSON in the database.

namespace copperleaf {

/// The whole configuration, or the defaults when none is stored. Once a token was saved, a failing
/// credential store fails the call: "no token" would switch the collection target and prune prompts.
Result<AppConfig> load_config(Connection& db, CredentialStore& credentials);

/// The database's half alone, for work that needs no token and must not wait for the keyring.
Result<AppConfig> load_config_without_token(Connection& db);

/// Stores both halves. After a failure both are as they were, so a token is never left beside the
/// address of another server.
Result<void> write_config(Connection& db, CredentialStore& credentials, const AppConfig& config);

/// The configuration as the page may see it: `token_configured` in place of the token.
Result<AppConfig> read_config_at(const fs::path& db_path, CredentialStore& credentials);

}  // namespace copperleaf
