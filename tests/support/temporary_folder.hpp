/*
 * Gives tests a folder of their own that goes with its object, and short helpers to read and write
 * whole files.
 */
#pragma once

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "base/files.hpp"

namespace copperleaf::test {

/// A new empty folder, deleted with all it holds when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder() {
        auto name = (fs::temp_directory_path() / "copperleaf-test-XXXXXX").string();
        // Replaces the X's in place, so `name` has to be a mutable string.
        if (::mkdtemp(name.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category());
        }
        // Resolves symbolic links, so that the path compares equal to others that were resolved.
        path_ = fs::canonical(name);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ignored;
        // The overload with an error code keeps a failed deletion from throwing out of the
        // destructor.
        fs::remove_all(path_, ignored);
    }

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline Result<std::string> read_file(const fs::path& path) {
    TRY_ASSIGN(const auto file, File::open_for_reading(path));
    return file.read_all();
}

/// Creates missing folders on the way.
inline void write_file(const fs::path& path, std::string_view bytes, std::ios::openmode mode = std::ios::trunc) {
    // The stream creates the file but no folders.
    fs::create_directories(path.parent_path());
    std::ofstream(path, mode | std::ios::binary) << bytes;
}

}  // namespace copperleaf::test
