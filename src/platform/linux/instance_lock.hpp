#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "base/files.hpp"
#include "base/result.hpp"
#include "platform/linux/glib.hpp"

namespace copperleaf {

/// What makes a process the one instance: a lock on a named pipe, into which later launches write
/// a byte. It needs no session bus, and the kernel releases it however the process ends.
class InstanceLock {
public:
    /// None when another process holds the lock; that process is then told of this launch.
    static Result<std::optional<InstanceLock>> acquire(const fs::path& pipe_path);

    /// Reports launches since the lock was acquired. The watch must not outlive the lock.
    glib::Watch watch_launches(std::function<void()> on_launch) const;

private:
    explicit InstanceLock(File pipe) : pipe_(std::move(pipe)) {}

    File pipe_;
};

}  // namespace copperleaf
