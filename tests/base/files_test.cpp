#include "base/files.hpp"

#include <array>

#include <fcntl.h>
#include <sys/stat.h>

#include "absl/time/clock.h"
#include "support/results.hpp"
#include "support/temporary_folder.hpp"

namespace copperleaf::test {
namespace {

void link_at(const fs::path& link, const fs::path& target, Time changed) {
    fs::create_directory_symlink(target, link);
    const auto time = absl::ToTimespec(changed);
    const std::array<timespec, 2> times{time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), times.data(), AT_SYMLINK_NOFOLLOW), 0);
}

TEST(Files, FindTheLinksThatAPathLeadsThrough) {
    const auto made_at = absl::Now() - absl::Seconds(1);  // the system's file times are coarser than its clock
    const TemporaryFolder folder;
    fs::create_directories(folder / "real/sub");
    const auto older = absl::FromUnixSeconds(1'700'000'000);
    const auto newer = older + absl::Hours(1);
    link_at(folder / "older", "real", older);
    link_at(folder / "real/up", folder.path(), newer);
    link_at(folder / "newer", "older", newer);
    link_at(folder / "dangling", "nowhere", older);

    const std::pair<const char*, std::optional<Time>> cases[] = {
        {"real/sub", std::nullopt}, {"older/sub", older},    {"real/up/older", newer},
        {"newer/sub", newer},       {"dangling/sub", older}, {"nothing/at/all", std::nullopt},
    };
    for (const auto& [path, changed] : cases) {
        const auto times = latest_link_times(path_text(folder / path));
        EXPECT_EQ(times ? std::optional(times->carried) : std::nullopt, changed) << path;
        if (times) {
            EXPECT_GT(times->made, made_at) << path;  // not the time that the link was given
        }
    }

    const std::pair<const char*, std::optional<const char*>> last_links[] = {
        {"real/sub", std::nullopt},   {"older/sub", "older"},
        {"older", "older"},           {"real/up/older/sub", "real/up/older"},
        {"dangling/sub", "dangling"}, {"nothing/at/all", std::nullopt},
    };
    for (const auto& [path, link] : last_links) {
        const auto expected = link ? std::optional(path_text(folder / *link)) : std::nullopt;
        EXPECT_EQ(last_link_on(path_text(folder / path)), expected) << path;
    }
}

}  // namespace
}  // namespace copperleaf::test
