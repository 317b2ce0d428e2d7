#pragma once

#include <functional>

#include "store/sqlite.hpp"

namespace copperleaf {

/// Opens the program's database, creating it or bringing an older file up to date. There is no
/// long-lived connection: each operation opens its own.
Result<Connection> open_database(const fs::path& path);

/// Runs `work` with commits that are atomic but reach the disk only now and then, for writes that can
/// be made again after a power cut. Every other commit is flushed before it returns.
Result<void> with_rare_flushes(Connection& db, const std::function<Result<void>()>& work);

}  // namespace copperleaf
