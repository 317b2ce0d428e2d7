#pragma once

#include <string_view>

#include "server/collector.hpp"
#include "store/sqlite.hpp"

namespace copperleaf {

/// Tells the server, for each prompt it holds and hasn't been told about, whether that is tracked as
/// part of a project or of a conversation. Batches that it confirmed stay recorded when a later one
/// fails. The connection's scope tables must be filled.
Result<void> sync_source_types(Connection& db, CollectorClient& client, std::string_view identity);

}  // namespace copperleaf
