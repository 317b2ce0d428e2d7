#include "desktop/run.hpp"
#include "platform/linux/linux_platform.hpp"

int main(int argc, char** argv) {
    copperleaf::run(copperleaf::start_linux_platform, {argv, argv + argc});
}
