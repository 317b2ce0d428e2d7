#pragma once

#include "config/app_config.hpp"
#include "platform/credential_store.hpp"
#include "store/sqlite.hpp"

// The configuration is stored in two places: its token in the credential store, and all the rest in
// the database. The database alone says whether a token is saved, by the binding key of that token
// and its address. What the credential store holds is the token only if it fits that key, so no
// answer of a keyring, and no crash between the two stores, can pair a token with another address.

namespace copperleaf {

/// The database's half, or the defaults when none is stored. It does for all but a request to the
/// server, and never waits for the keyring.
Result<AppConfig> load_config_without_token(Connection& db);

/// The whole configuration. Once a token is saved, a credential store that fails fails the call, and
/// one that has lost the token gives `is_token_lost`. What earlier versions stored is brought up to
/// date, so this must not overlap a save.
Result<AppConfig> load_config(Connection& db, CredentialStore& credentials);

/// Stores both halves; an empty token removes the saved one. After a failure both are as they were.
Result<void> write_config(Connection& db, CredentialStore& credentials, const AppConfig& config);

/// Stores the database's half, and leaves the token as it is. If one is saved, the address must stay its own.
Result<void> write_config_keeping_token(Connection& db, AppConfig config);

/// The configuration as the page may see it. `token_configured` stands in place of the token, and
/// stays true while the credential store fails.
Result<AppConfig> read_config_at(const fs::path& db_path, CredentialStore& credentials);

}  // namespace copperleaf
