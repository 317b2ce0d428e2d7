#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.hpp"
#include "store/sqlite.hpp"

namespace copperleaf {

/// A run is `uncertain` while it lasts, and stays so if the program ends before the run does.
enum class RunStatus { uncertain, uploaded, withdrawn, failed };

std::string_view to_string(RunStatus status);

/// One upload of whatever was pending.
struct UploadRun {
    std::string id;
    std::string started_at;
    std::string status;       ///< as stored: earlier versions had other statuses
    std::uint64_t count = 0;  ///< prompts that the server accepted
    std::string message;
    std::string document_url;  ///< the server's address
};

Result<void> start_run(Connection& db, std::string_view id, std::string_view server_url, Time now);

Result<UploadRun> finish_run(Connection& db, std::string_view id, std::uint64_t count, RunStatus status,
                             std::string_view message);

/// The thirty newest, newest first.
Result<std::vector<UploadRun>> recent_runs(Connection& db);

}  // namespace copperleaf
