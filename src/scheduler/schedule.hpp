#pragma once

#include <chrono>
#include <functional>

#include "service/service.hpp"
#include "updates/updates.hpp"

namespace copperleaf {

/// Uploads or scans if either is due or was requested. It does nothing while the service is busy, and
/// a failure becomes the status message. It asks for a locked keyring until a dialog has come to
/// nothing, and from then on only looks whether the token can be read again.
void run_sync_pass(Service& service);

/// Lets the given time pass, and tells whether the schedule should go on.
using Wait = std::function<bool(std::chrono::seconds)>;

/// A sync pass and the daily update check at once, and again 30 seconds after each time.
void schedule_loop(Service& service, Updates& updates, const Wait& wait);

/// Runs `schedule_loop` on a thread of its own until the process ends; the arguments must last as long.
Result<void> spawn_schedule_thread(Service& service, Updates& updates);

}  // namespace copperleaf
