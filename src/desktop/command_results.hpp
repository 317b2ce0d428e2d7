#pragma once

#include "base/json.hpp"
#include "scanner/discovery.hpp"
#include "scanner/scan_summary.hpp"
#include "scheduler/runtime_status.hpp"
#include "service/account.hpp"
#include "service/prompts.hpp"
#include "store/runs.hpp"

// The results of the commands as the page reads them.

namespace copperleaf {

json::value to_json(const DiscoveredConversation& conversation);
json::value to_json(const ScanSummary& summary);
json::value to_json(const PromptItem& item);
json::value to_json(const PromptPage& page);
json::value to_json(const PromptDetail& detail);
json::value to_json(const PromptDetailPage& page);
json::value to_json(const RuntimeStatus& status);
json::value to_json(const UploadRun& run);
json::value to_json(const ServerCheck& check);

}  // namespace copperleaf
