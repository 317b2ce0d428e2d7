#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/cursor.hpp"
#include "scanner/recognition.hpp"
#include "scanner/scan_summary.hpp"

namespace copperleaf {

/// Takes the prompts of a session file, one by one.
using PromptSink = std::function<Result<void>(const PromptValues&)>;

/// Passes the new prompts of a session file to a sink, and returns the cursor after them.
using FileReading = std::function<Result<Cursor>(const PromptSink&)>;

/// Stores what a scan reads, and counts it in the summary. A file's prompts and its cursor commit
/// together or not at all.
///
/// Each prompt lands on other pages of the hash indexes, and a commit rewrites every page it touched.
/// So small files wait in memory, and many share a transaction.
class PromptWriter {
public:
    PromptWriter(Connection& db, Time now, ScanSummary& summary) : db_(db), now_(now), summary_(summary) {}

    /// The cursor of a file, whether that is stored or still waiting.
    Result<std::optional<Cursor>> cursor_of(std::string_view path);

    /// `unread_bytes` tells whether the file's prompts are sure to fit in memory.
    Result<void> write_file(std::string path, std::uint64_t unread_bytes, const FileReading& read);

    /// Stores the files that are waiting, up to the first that fails.
    Result<void> flush();

private:
    struct WaitingFile {
        std::string path;
        std::vector<PromptValues> prompts;
        Cursor cursor;
    };

    Result<void> store_together(std::span<const WaitingFile> files);

    /// Commits what `write` does with a sink into the store.
    Result<void> in_transaction(const std::function<Result<void>(const PromptSink&)>& write);

    Connection& db_;
    Time now_;
    ScanSummary& summary_;
    std::vector<WaitingFile> waiting_;
    std::size_t waiting_bytes_ = 0;
};

}  // namespace copperleaf
