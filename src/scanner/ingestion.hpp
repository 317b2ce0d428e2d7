#pragma once

#include <string>

#include "scanner/scan_summary.hpp"
#include "scanner/session_header.hpp"
#include "store/windows.hpp"

namespace copperleaf {

/// What the files of one scan share.
struct ScanPass {
    Connection& db;
    WindowCutoffs cutoffs;
    std::string scan_id;  ///< noted in each cursor, so that a file reached twice is read once
    Time now;
    ScanSummary& summary;
};

/// Stores the prompts after the file's cursor, in one transaction with the new cursor.
///
/// A file that can't be opened or has no header yet is a warning. A complete line that is malformed
/// fails the scan and leaves the cursor before it: skipping the line could lose a prompt for good.
Result<void> scan_session_file(const ScanPass& pass, const fs::path& path, const SessionHint& hint);

}  // namespace copperleaf
