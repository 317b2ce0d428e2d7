#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "config/product.hpp"

namespace copperleaf {

enum class UpdateState {
    idle,
    checking,
    available,
    downloading,
    downloaded,
    installing,
    ready,  ///< installed, and about to restart
    up_to_date,
    checked_today,
    failed,
    unsupported,
};

/// Whether a job is under way, or nothing more may start before the restart.
bool is_active(UpdateState state);

enum class UpdateErrorKind { network, unsupported, signature, install, policy };

/// How a job ends that did not succeed. The message is a constant: nothing that a server wrote is shown.
struct UpdateFailure {
    UpdateErrorKind kind;
    std::string_view message;
};

/// An installation that failed, or that the restart after it showed had not taken.
inline constexpr UpdateFailure not_installed{UpdateErrorKind::install,
                                             "更新未安装成功；当前应用和本机数据已保留，请重新检查版本"};

template <class T>
using UpdateResult = Result<T, UpdateFailure>;

/// Passes a success on, and puts `failure` in place of any error.
template <class T, class E>
UpdateResult<T> or_failure(Result<T, E> result, UpdateFailure failure) {
    return std::move(result).map_error([failure](const E& /*error*/) { return failure; });
}

/// What the update dialog shows.
struct UpdateStatus {
    UpdateState state = UpdateState::idle;
    std::string_view current_version = product::version;
    std::optional<std::string> latest_version;
    std::optional<std::string> minimum_version;
    bool update_required = false;
    std::optional<std::string> notes;
    std::uint64_t downloaded_bytes = 0;
    std::optional<std::uint64_t> total_bytes;
    std::string message = "点击检查新版本";
    std::optional<UpdateErrorKind> error_kind;

    // Filled in by `update_status_view`.
    bool busy = false;
    bool can_install = false;
};

UpdateStatus update_status_view(UpdateStatus status, bool service_busy, bool update_held);

json::value to_json(const UpdateStatus& status);

}  // namespace copperleaf
