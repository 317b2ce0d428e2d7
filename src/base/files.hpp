#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "base/time.hpp"

namespace copperleaf {

namespace fs = std::filesystem;

/// The system would stop reading such a path at the zero byte, and act on another file.
bool has_zero_byte(std::string_view path);

struct FileStatus {
    std::uint64_t size;
    Time modified;
    bool regular;
};

/// An open file, closed when the object goes and never inherited by a child process.
class File {
public:
    /// Takes over what `open` returned, or reports its `errno`.
    static Result<File> adopt(int descriptor);

    /// Never blocks, even when the path names a pipe.
    static Result<File> open_for_reading(const fs::path& path);

    /// A private file without a name in the system's temporary folder.
    static Result<File> anonymous();

    File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    File& operator=(File&& other) noexcept;
    ~File();

    int descriptor() const { return descriptor_; }
    Result<FileStatus> status() const;

    /// The bytes that one read put into `buffer`; empty at the end of the file.
    Result<std::string_view> read_at(std::uint64_t offset, std::span<char> buffer) const;
    Result<std::string> read_all() const;

    Result<void> write_all(std::string_view bytes);

    /// Returns once everything written is on stable storage.
    Result<void> sync();

private:
    explicit File(int descriptor) : descriptor_(descriptor) {}

    int descriptor_;
};

/// A new file of mode 0600, named by a prefix and six random letters and digits. It is deleted when the
/// object goes, unless it was given a lasting name.
class TemporaryFile {
public:
    /// In the system's temporary folder, with the prefix ".tmp".
    static Result<TemporaryFile> create();
    static Result<TemporaryFile> create_in(const fs::path& folder, std::string_view prefix);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    ~TemporaryFile();

    File& file() { return file_; }
    const fs::path& path() const { return path_; }

    /// Flushes the file and renames it, so `destination` holds either its old content or all of the new.
    Result<void> persist(const fs::path& destination);

private:
    TemporaryFile(File file, fs::path path) : file_(std::move(file)), path_(std::move(path)) {}

    File file_;
    fs::path path_;
};

/// Creates the folder and its missing parents. One that exists is fine, and so is the empty path.
Result<void> create_folders(const fs::path& folder);

Result<void> set_permissions(const fs::path& path, fs::perms permissions);

/// The status behind any links; "not found" for whatever can't be looked up.
fs::file_status status_of(const fs::path& path);

/// The absolute path with links, "." and ".." resolved, as text. None when it doesn't exist.
std::optional<std::string> canonical_path_text(std::string_view path);

/// The times of the links that a path leads through, links that they lead to included.
struct LinkTimes {
    Time carried;  ///< the latest time that one carries, which a copy or a restore may have set to any
    Time made;     ///< the latest time at which the system made one, which nothing sets; or changed it, where
                   ///< the file system doesn't keep when a file was made
};

/// None for a path that leads through no link.
std::optional<LinkTimes> latest_link_times(std::string_view path);

/// The first link that the path leads through, links that they lead to included, which the system made after
/// `time`, in the folder that holds it, resolved. None where every link on the way is older.
std::optional<std::string> first_link_made_after(std::string_view path, Time time);

/// What the system tells of an entry itself, rather than of what a link there leads to.
struct EntryFacts {
    bool is_link = false;
    bool is_folder = false;
    std::string id;  ///< the device and the inode, which stay while the entry is renamed
    Time made;       ///< when the system made it; when it last changed it, where it keeps no more
    bool made_is_birth = false;
    Time carried;  ///< the time that it carries, which a copy or a restore may have set to any
};

/// None for what can't be looked up.
std::optional<EntryFacts> entry_facts(std::string_view path);

/// What the path leads to, as the system knows it while it is renamed: its device and inode, and when it was made.
/// None when it doesn't exist.
std::optional<std::string> identity_of(std::string_view path);

/// The longest beginning of the path, as written, that is a link itself, the path included. None for a path
/// that leads through no link.
std::optional<std::string> last_link_on(std::string_view path);

/// The path as valid UTF-8, for messages and stored keys.
std::string path_text(const fs::path& path);

/// The name that a path ends with, whatever "/" or "." trails it. Empty for the root and for "..".
std::string last_component(std::string_view path);

}  // namespace copperleaf
