#include "updates/status.hpp"

#include <array>

namespace copperleaf {
namespace {

// In the order of the enumerators.
constexpr std::array state_names{"idle",  "checking",   "available",     "downloading", "downloaded", "installing",
                                 "ready", "up_to_date", "checked_today", "failed",      "unsupported"};
constexpr std::array error_kind_names{"network", "unsupported", "signature", "install", "policy"};

json::value name_of(UpdateState state) {
    return state_names.at(static_cast<std::size_t>(state));
}

json::value name_of(std::optional<UpdateErrorKind> kind) {
    return kind ? error_kind_names.at(static_cast<std::size_t>(*kind)) : json::value();
}

}  // namespace

bool is_active(UpdateState state) {
    using enum UpdateState;
    return state == checking || state == downloading || state == installing || state == ready;
}

UpdateStatus update_status_view(UpdateStatus status, bool service_busy, bool update_held) {
    status.busy = service_busy || is_active(status.state);
    status.can_install = !status.busy && update_held &&
                         (status.state == UpdateState::available || status.state == UpdateState::downloaded);
    return status;
}

json::value to_json(const UpdateStatus& status) {
    return json::object{
        {"state", name_of(status.state)},
        {"current_version", status.current_version},
        {"latest_version", to_json(status.latest_version)},
        {"minimum_version", to_json(status.minimum_version)},
        {"update_required", status.update_required},
        {"notes", to_json(status.notes)},
        {"downloaded_bytes", status.downloaded_bytes},
        {"total_bytes", to_json(status.total_bytes)},
        {"message", status.message},
        {"error_kind", name_of(status.error_kind)},
        {"busy", status.busy},
        {"can_install", status.can_install},
    };
}

}  // namespace copperleaf
