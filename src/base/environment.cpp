/*
 * Looks up environment variables and the user's home folder, giving copies that don't depend on
 * the environment's own storage.
 */
#include "base/environment.hpp"

#include <array>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace copperleaf {

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::filesystem::path> home_folder() {
    // An empty `HOME` counts as not set.
    if (const auto home = environment_variable("HOME"); home && !home->empty()) {
        return *home;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 4096> strings{};
    // A user without an entry gives 0 and a null `found`, so both are tested. `pw_dir` points into
    // `strings`, hence the copy on return.
    if (::getpwuid_r(::getuid(), &entry, strings.data(), strings.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return entry.pw_dir;
}

}  // namespace copperleaf
