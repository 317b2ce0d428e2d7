#pragma once

#include <string>

#include "scanner/prompt_writer.hpp"
#include "scanner/session_header.hpp"
#include "store/project_paths.hpp"
#include "store/windows.hpp"

namespace copperleaf {

/// What the files of one scan share.
struct ScanPass {
    Connection& db;
    PromptWriter& writer;
    LinkHistory& links;
    Time now;
    WindowCutoffs cutoffs;
    std::string scan_id;  ///< noted in each cursor, so that a file reached twice is read once
    ScanSummary& summary;
};

/// Hands the prompts after the file's cursor to the writer, with the new cursor.
///
/// A file that can't be opened or has no header yet is a warning. A complete line that is malformed
/// fails the scan and leaves the cursor before it: skipping the line could lose a prompt for good. The
/// failure names the file and the line's number, for the user to mend it. A line that holds only white
/// space holds no prompt, and is passed over, before the header as after it.
Result<void> scan_session_file(const ScanPass& pass, const fs::path& path, const SessionHint& hint);

}  // namespace copperleaf
