#include "platform/linux/instance_lock.hpp"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace copperleaf {
namespace {

/// Holding both ends, neither side ever waits for the other or sees it hang up.
Result<File> open_pipe(const fs::path& path) {
    TRY(create_folders(path.parent_path()));
    if (::mkfifo(path.c_str(), S_IRUSR | S_IWUSR) != 0 && errno != EEXIST) {
        return fail_with_errno();
    }
    if (!fs::is_fifo(status_of(path))) {
        return fail(std::make_error_code(std::errc::file_exists));
    }
    return File::adopt(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
}

}  // namespace

Result<std::optional<InstanceLock>> InstanceLock::acquire(const fs::path& pipe_path) {
    TRY_ASSIGN(auto pipe, open_pipe(pipe_path));
    if (::flock(pipe.descriptor(), LOCK_EX | LOCK_NB) == 0) {
        return InstanceLock(std::move(pipe));
    }
    if (errno != EWOULDBLOCK) {
        return fail_with_errno();
    }
    TRY(pipe.write_all("!"));
    return std::nullopt;
}

glib::Watch InstanceLock::watch_launches(std::function<void()> on_launch) const {
    const int pipe = pipe_.descriptor();
    return glib::watch_readable(pipe, [pipe, on_launch = std::move(on_launch)] {
        std::array<char, 64> launches{};
        if (::read(pipe, launches.data(), launches.size()) > 0) {
            on_launch();
        }
    });
}

}  // namespace copperleaf
