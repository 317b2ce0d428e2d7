/*
 * Keeps a log of uploads in `runs`: start_run adds an uncertain row, finish_run overwrites its
 * outcome and reads it back, and recent_runs lists the newest, both reads sharing one column list
 * and one row reader.
 */
#include "store/runs.hpp"

#include <array>

namespace copperleaf {
namespace {

std::string select_runs(std::string_view clauses) {
    return fmt::format("SELECT id,started_at,status,count,message,document_url FROM runs {}", clauses);
}

Result<UploadRun> read_run_row(const Row& row) {
    UploadRun run;
    TRY(row.read(run.id, run.started_at, run.status, run.count, run.message, run.document_url));
    return run;
}

}  // namespace

std::string_view to_string(RunStatus status) {
    // The enumerator's value is the index, so both must keep the same order: `withdrawn` is 2 and
    // picks the third name.
    constexpr std::array names{"uncertain", "uploaded", "withdrawn", "failed"};
    return names.at(static_cast<std::size_t>(status));
}

Result<void> start_run(Connection& db, std::string_view id, std::string_view server_url, Time now) {
    return db.execute("INSERT INTO runs VALUES(?1,?2,'uncertain',0,'正在同步到服务端，等待确认',?3)", id,
                      now_rfc3339(now), server_url);
}

Result<UploadRun> finish_run(Connection& db, std::string_view id, std::uint64_t count, RunStatus status,
                             std::string_view message) {
    TRY(db.execute("UPDATE runs SET status=?1,count=?2,message=?3 WHERE id=?4", to_string(status), count, message, id));
    // An unknown id updates nothing without an error, and it is this read that then fails.
    return db.query(select_runs("WHERE id=?1"), id).one(read_run_row);
}

Result<std::vector<UploadRun>> recent_runs(Connection& db) {
    return db.query(select_runs("ORDER BY started_at DESC LIMIT 30")).all(read_run_row);
}

}  // namespace copperleaf
