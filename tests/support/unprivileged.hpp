#pragma once

#include <array>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace copperleaf::test {

/// While the object lives, file permissions bind this thread even if the tests run as root.
class Unprivileged {
public:
    Unprivileged() {
        ::syscall(SYS_capget, &header_, usual_.data());
        auto reduced = usual_;
        reduced[0].effective = 0;
        ::syscall(SYS_capset, &header_, reduced.data());
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;
    ~Unprivileged() { ::syscall(SYS_capset, &header_, usual_.data()); }

private:
    __user_cap_header_struct header_{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> usual_{};
};

}  // namespace copperleaf::test
