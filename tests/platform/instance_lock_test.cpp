#include "platform/linux/instance_lock.hpp"

#include "support/results.hpp"
#include "support/temporary_folder.hpp"

namespace copperleaf::test {
namespace {

/// Whether the holder has word of a launch.
bool hears_of_launch(const InstanceLock& lock) {
    bool heard = false;
    const auto watch = lock.watch_launches([&heard] { heard = true; });
    g_main_context_iteration(nullptr, FALSE);
    return heard;
}

TEST(InstanceLock, KeepsALaunchUntilTheHolderListens) {
    const TemporaryFolder folder;
    const auto lock = must(InstanceLock::acquire(folder / "state/instance")).value();
    EXPECT_FALSE(hears_of_launch(lock));

    EXPECT_FALSE(must(InstanceLock::acquire(folder / "state/instance")));
    EXPECT_TRUE(hears_of_launch(lock));
    EXPECT_FALSE(hears_of_launch(lock));
}

TEST(InstanceLock, PassesOnNeitherTheLockNorAnUnheardLaunch) {
    const TemporaryFolder folder;
    auto first = must(InstanceLock::acquire(folder / "instance"));
    EXPECT_FALSE(must(InstanceLock::acquire(folder / "instance")));
    first.reset();

    EXPECT_FALSE(hears_of_launch(must(InstanceLock::acquire(folder / "instance")).value()));
}

TEST(InstanceLock, RefusesAFileInThePipesPlace) {
    const TemporaryFolder folder;
    write_file(folder / "instance", "would read as a launch");
    EXPECT_FALSE(InstanceLock::acquire(folder / "instance"));
}

}  // namespace
}  // namespace copperleaf::test
