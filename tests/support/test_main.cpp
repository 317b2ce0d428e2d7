#include <csignal>
#include <cstdlib>

#include <gmock/gmock.h>

#include "support/temporary_folder.hpp"

int main(int argc, char** argv) {
    // Nothing of whoever runs the tests may be reached: no home folder, no session bus, no proxy.
    const copperleaf::test::TemporaryFolder home;
    ::setenv("HOME", home.path().c_str(), 1);
    for (const char* name : {"CODEX_HOME", "COPPERLEAF_DATA_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                             "DBUS_SESSION_BUS_ADDRESS", "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        ::unsetenv(name);
    }
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
