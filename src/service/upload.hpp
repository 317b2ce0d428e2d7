#pragma once

#include <vector>

#include "service/service.hpp"
#include "store/runs.hpp"

namespace copperleaf {

/// Scans, follows the withdrawals and applies the keywords, then sends the pending prompts one by
/// one, oldest first. Each answer is recorded before the next prompt goes, and a prompt without an
/// answer stays pending and is sent again under the same id.
///
/// Returns the one run, or none when nothing was pending. A request that fails ends the run as
/// `failed`; it doesn't fail the call.
Result<std::vector<UploadRun>> upload_prompts(Service& service, const BusyGuard& busy);

/// `upload_prompts`, unless the service is busy.
Result<std::vector<UploadRun>> upload_exclusive(Service& service);

Result<std::vector<UploadRun>> upload_history(const Service& service);

}  // namespace copperleaf
