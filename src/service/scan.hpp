#pragma once

#include "scanner/scan_summary.hpp"
#include "service/service.hpp"

namespace copperleaf {

/// Scans the Codex folder and, given a token, catches up with the server: its identity, its
/// withdrawals, and the source types it lacks. No prompt text is sent. Trouble with the server is a
/// warning of the summary, which also becomes the status message.
Result<ScanSummary> scan_and_sync(Service& service, const BusyGuard& busy);

/// `scan_and_sync`, unless the service is busy.
Result<ScanSummary> scan_exclusive(Service& service);

}  // namespace copperleaf
