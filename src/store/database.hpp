#pragma once

#include "store/sqlite.hpp"

namespace copperleaf {

/// Opens the program's database, creating it or bringing an older file up to date. There is no
/// long-lived connection: each operation opens its own.
Result<Connection> open_database(const fs::path& path);

}  // namespace copperleaf
