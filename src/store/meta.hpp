#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/sqlite.hpp"

namespace copperleaf {

/// The entries of the table `meta` that more than one module reads. None of them is ever deleted.
namespace meta_key {

constexpr std::string_view config = "config";
constexpr std::string_view last_scan = "last_scan";

// The binding that a server confirmed last, and the identity it gave.
constexpr std::string_view server_binding = "server_binding";
constexpr std::string_view server_identity = "server_identity";

}  // namespace meta_key

Result<std::optional<std::string>> meta_get(Connection& db, std::string_view key);
Result<void> meta_set(Connection& db, std::string_view key, std::string_view value);

/// Runs `convert` unless the entry `mark` exists, and commits its work together with that mark.
Result<void> migrate_once(Connection& db, std::string_view mark,
                          const std::function<Result<void>(Connection&)>& convert);

}  // namespace copperleaf
