#include "scheduler/timing.hpp"

#include <algorithm>

#include "store/meta.hpp"
#include "store/targets.hpp"

namespace copperleaf {
namespace {

constexpr auto upload_interval = absl::Hours(1);
constexpr auto retry_interval = absl::Minutes(5);
constexpr auto scan_interval = absl::Minutes(5);

// Each is followed by the binding key.
constexpr auto success_prefix = "upload_success:";
constexpr auto attempt_prefix = "upload_attempt:";

Result<std::optional<Time>> read_time(Connection& db, std::string_view key) {
    TRY_ASSIGN(const auto text, meta_get(db, key));
    return parse_rfc3339(text.value_or(""));
}

Result<void> write_mark(Connection& db, const AppConfig& config, const char* prefix, Time now) {
    TRY_ASSIGN(const auto binding, binding_key(config));
    return meta_set(db, prefix + binding, format_rfc3339(now));
}

bool has_lapsed(std::optional<Time> mark, absl::Duration interval, Time now) {
    return !mark || now - *mark >= interval || *mark - now >= absl::Seconds(1);
}

}  // namespace

Result<UploadMarks> read_upload_marks(Connection& db, const AppConfig& config) {
    TRY_ASSIGN(const auto binding, binding_key(config));
    UploadMarks marks;
    TRY_ASSIGN(marks.success, read_time(db, success_prefix + binding));
    TRY_ASSIGN(marks.attempt, read_time(db, attempt_prefix + binding));
    return marks;
}

Result<void> mark_upload_attempt(Connection& db, const AppConfig& config, Time now) {
    return write_mark(db, config, attempt_prefix, now);
}

Result<void> mark_upload_success(Connection& db, const AppConfig& config, Time now) {
    return write_mark(db, config, success_prefix, now);
}

bool is_upload_due(const UploadMarks& marks, Time now) {
    return has_lapsed(marks.success, upload_interval, now) && has_lapsed(marks.attempt, retry_interval, now);
}

Result<bool> is_scan_due(Connection& db, Time now) {
    TRY_ASSIGN(const auto last_scan, read_time(db, meta_key::last_scan));
    return !last_scan || now - *last_scan >= scan_interval;
}

Time next_run_at(Time now, const UploadMarks& marks) {
    return std::max({now, marks.success.value_or(earliest_time) + upload_interval,
                     marks.attempt.value_or(earliest_time) + retry_interval});
}

}  // namespace copperleaf
