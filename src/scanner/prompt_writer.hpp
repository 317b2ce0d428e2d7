#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/cursor.hpp"
#include "scanner/moved_projects.hpp"
#include "scanner/recognition.hpp"
#include "scanner/scan_summary.hpp"

namespace copperleaf {

/// Takes the prompts of a session file, one by one.
using PromptSink = std::function<Result<void>(const PromptValues&)>;

/// What a scan that fails in a session file says first.
inline constexpr std::string_view reading_failed = "读取会话记录失败";

/// Passes the new prompts of a session file to a sink, and returns the cursor after them. Its failure
/// reaches the user as it stands, so it begins with `reading_failed`, and names a damaged line.
using FileReading = std::function<Result<Cursor>(const PromptSink&)>;

/// Stores what a scan reads, and counts it in the summary. A file's prompts and its cursor commit
/// together or not at all.
///
/// Each prompt lands on other pages of the hash indexes, and a commit rewrites every page it touched.
/// So files wait, and many share a transaction. None is read inside one, where it would keep every other
/// writer out for as long as that takes.
class PromptWriter {
public:
    PromptWriter(Connection& db, Time now, ScanSummary& summary) : db_(db), now_(now), summary_(summary) {}

    /// The cursor of a file, whether that is stored or still waiting.
    Result<std::optional<Cursor>> cursor_of(std::string_view path);

    Result<void> write_file(std::string path, const FileReading& read);

    /// Stores the files that are waiting, up to the first that fails.
    Result<void> flush();

private:
    struct WaitingFile {
        std::string path;
        std::vector<PromptValues> prompts;
        bool overflowed = false;  ///< more of its prompts wait on disk; only ever true of the last file
        Cursor cursor;
    };

    Result<void> keep_waiting(WaitingFile& file, const PromptValues& prompt);
    Result<void> store_together(std::span<const WaitingFile> files);
    Result<void> store_file(const WaitingFile& file, const PromptSink& store);

    Connection& db_;
    Time now_;
    ScanSummary& summary_;
    std::vector<WaitingFile> waiting_;
    std::size_t waiting_bytes_ = 0;
    StoredRows stored_;  ///< the rows that this scan stored
};

}  // namespace copperleaf
