#pragma once

#include <optional>
#include <string>

#include "base/time.hpp"
#include "config/app_config.hpp"
#include "store/sqlite.hpp"

// When the background sync does what: an upload an hour after the last that succeeded and five
// minutes after the last attempt, and otherwise a scan every five minutes.

namespace copperleaf {

/// The two times that are kept for each server and token. One that is unreadable counts as absent.
struct UploadMarks {
    std::optional<Time> success;
    std::optional<Time> attempt;
};

Result<UploadMarks> read_upload_marks(Connection& db, const AppConfig& config);
Result<void> mark_upload_attempt(Connection& db, const AppConfig& config, Time now);
Result<void> mark_upload_success(Connection& db, const AppConfig& config, Time now);

/// A mark in the future counts as long past, so that setting the clock back doesn't stop uploads.
bool is_upload_due(const UploadMarks& marks, Time now);

Result<bool> is_scan_due(Connection& db, Time now);

/// The time of the next automatic upload, never before `now`.
Time next_run_at(Time now, const UploadMarks& marks);

}  // namespace copperleaf
