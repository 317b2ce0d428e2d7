// A library for LD_PRELOAD that makes the disk fill up at a chosen moment, without any privilege.
//
// While the file named by FULL_DISK_ALLOWANCE exists, its size is the number of writes to regular
// files that still succeed. Each takes one off, and after the last they fail with ENOSPC.

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool take_allowance(int descriptor) {
    const char* path = std::getenv("FULL_DISK_ALLOWANCE");
    struct stat target {};
    struct stat allowance {};
    if (path == nullptr || ::stat(path, &allowance) != 0 || ::fstat(descriptor, &target) != 0 ||
        !S_ISREG(target.st_mode)) {
        return true;
    }
    if (allowance.st_size == 0) {
        errno = ENOSPC;
        return false;
    }
    return ::truncate(path, allowance.st_size - 1) == 0;
}

}  // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, size_t size) {
    return take_allowance(descriptor) ? ::syscall(SYS_write, descriptor, bytes, size) : -1;
}

extern "C" ssize_t pwrite64(int descriptor, const void* bytes, size_t size, off64_t offset) {
    return take_allowance(descriptor) ? ::syscall(SYS_pwrite64, descriptor, bytes, size, offset) : -1;
}
