#include "scheduler/runtime_status.hpp"

#include "scheduler/timing.hpp"
#include "store/meta.hpp"

namespace copperleaf {

Result<RuntimeStatus> runtime_status(const Service& service) {
    TRY_ASSIGN(auto store, service.open_store());
    TRY_ASSIGN(const auto marks, read_upload_marks(store.db, store.config));
    RuntimeStatus status{.busy = service.busy()};
    TRY_ASSIGN(status.last_scan, meta_get(store.db, meta_key::last_scan));
    if (store.config.auto_upload) {
        status.next_upload = format_rfc3339(next_run_at(service.now(), marks));
    }
    status.message = service.read_status_message();
    return status;
}

}  // namespace copperleaf
