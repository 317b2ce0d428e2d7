/*
 * Wraps the system's file calls: owned descriptors, temporary files, and questions about paths and
 * the links they lead through. Operations on files report failure through `Result`, mostly from
 * `errno`, while questions about paths answer with an empty value. A temporary file is written,
 * then persisted under its final name; until that succeeds, its destructor deletes it. The link
 * functions share one walk, which resolves a path a link at a time. Paths with a zero byte are
 * turned away in many places, as the system would read only the part before it.
 */
#include "base/files.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text.hpp"

namespace copperleaf {
namespace {

// A signal can interrupt a system call before it has done anything, so the call is made again.
// `call` must return a negative number and set `errno` on failure.
template <class Call>
auto retry_if_interrupted(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}

Time time_of(const struct statx_timestamp& stamp) {
    return absl::FromUnixSeconds(stamp.tv_sec) + absl::Nanoseconds(stamp.tv_nsec);
}

/// An inode of something deleted may be given to what is made next; the time of its making tells them apart.
std::string identity_text(const struct statx& info) {
    // Where the file system gives no time of birth, zeros stand in, as in "8:1:42:0.0", and only
    // device and inode tell entries apart.
    const auto born = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : statx_timestamp{};
    return fmt::format("{}:{}:{}:{}.{}", info.stx_dev_major, info.stx_dev_minor, info.stx_ino, born.tv_sec,
                       born.tv_nsec);
}

/// The first link that a path leads through.
struct LinkOnTheWay {
    LinkTimes times;
    fs::path onwards;  ///< the path with the link replaced by its target
    fs::path link;     ///< the link itself, in a folder that no link leads to
};

/// None when the path leads through no link, or can't be followed.
std::optional<LinkOnTheWay> first_link_on(const fs::path& path) {
    // Grows by one component at a time. As the walk ends at the first link, everything before the
    // current component is known to hold none.
    fs::path prefix;
    for (auto part = path.begin(); part != path.end(); ++part) {
        prefix /= *part;
        struct statx info {};
        constexpr unsigned wanted = STATX_TYPE | STATX_MTIME | STATX_CTIME | STATX_BTIME;
        if (::statx(AT_FDCWD, prefix.c_str(), AT_SYMLINK_NOFOLLOW, wanted, &info) != 0) {
            return std::nullopt;
        }
        if (!S_ISLNK(info.stx_mode)) {
            continue;
        }
        // The time of the last status change is the nearest substitute where no time of birth is
        // given.
        const auto made = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_ctime;
        const LinkTimes times{time_of(info.stx_mtime), time_of(made)};
        std::error_code code;
        const auto target = fs::read_symlink(prefix, code);
        // The link is still reported, but with nowhere to go on to, which ends the walk in
        // `visit_links_on`.
        if (code) {
            return LinkOnTheWay{times, {}, prefix};
        }
        // For "/a/link/b" with a target of "../c", this gives "/a/../c" and then "/a/../c/b".
        auto onwards = prefix.parent_path() / target;  // an absolute target replaces the parent
        for (auto rest = std::next(part); rest != path.end(); ++rest) {
            onwards /= *rest;
        }
        return LinkOnTheWay{times, std::move(onwards), prefix};
    }
    return std::nullopt;
}

}  // namespace

bool has_zero_byte(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

Result<File> File::adopt(int descriptor) {
    if (descriptor < 0) {
        return fail_with_errno();
    }
    return File(descriptor);
}

Result<File> File::open_for_reading(const fs::path& path) {
    if (has_zero_byte(path.native())) {
        return fail(std::make_error_code(std::errc::invalid_argument));
    }
    // Without `O_NONBLOCK`, opening a named pipe that has no writer would wait for one.
    return adopt(retry_if_interrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
}

Result<File> File::anonymous() {
    // The name is deleted when `named` goes out of scope, while the open descriptor keeps the
    // content alive until it is closed.
    TRY_ASSIGN(auto named, TemporaryFile::create());
    return std::move(named.file());
}

File& File::operator=(File&& other) noexcept {
    // The descriptor held before passes to `other`, whose destructor closes it.
    std::swap(descriptor_, other.descriptor_);
    return *this;
}

File::~File() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

Result<FileStatus> File::status() const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) {
        return fail_with_errno();
    }
    return FileStatus{.size = static_cast<std::uint64_t>(info.st_size),
                      .modified = absl::TimeFromTimespec(info.st_mtim),
                      .regular = S_ISREG(info.st_mode)};
}

// Reads at a given place without moving the file's position. The result points into `buffer`, may
// be shorter than it, and is empty at the end of the file.
Result<std::string_view> File::read_at(std::uint64_t offset, std::span<char> buffer) const {
    const auto count = retry_if_interrupted(
        [&] { return ::pread(descriptor_, buffer.data(), buffer.size(), static_cast<off_t>(offset)); });
    if (count < 0) {
        return fail_with_errno();
    }
    return std::string_view(buffer.data(), static_cast<std::size_t>(count));
}

Result<std::string> File::read_all() const {
    TRY_ASSIGN(const auto info, status());
    std::string bytes;
    // The size is only a hint. Reading goes on until an empty piece, so a file that has grown
    // since is still read to its end.
    bytes.reserve(info.size);
    std::array<char, 16'384> buffer{};
    while (true) {
        TRY_ASSIGN(const auto piece, read_at(bytes.size(), buffer));
        if (piece.empty()) {
            return bytes;
        }
        bytes += piece;
    }
}

Result<void> File::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto count = retry_if_interrupted([&] { return ::write(descriptor_, bytes.data(), bytes.size()); });
        if (count < 0) {
            return fail_with_errno();
        }
        // The system may take fewer bytes than it was offered, so the loop offers the rest again.
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

Result<void> File::sync() {
    if (retry_if_interrupted([&] { return ::fsync(descriptor_); }) != 0) {
        return fail_with_errno();
    }
    return {};
}

Result<TemporaryFile> TemporaryFile::create() {
    std::error_code code;
    const auto folder = fs::temp_directory_path(code);
    if (code) {
        return fail(code);
    }
    return create_in(folder, ".tmp");
}

Result<TemporaryFile> TemporaryFile::create_in(const fs::path& folder, std::string_view prefix) {
    auto name = (folder / fmt::format("{}XXXXXX", prefix)).string();
    // `mkostemp` replaces the six X's in `name` itself, so the path is taken from it only after
    // this call.
    TRY_ASSIGN(auto file, File::adopt(::mkostemp(name.data(), O_CLOEXEC)));
    return TemporaryFile(std::move(file), name);
}

// Emptying the other's path leaves a single owner. Otherwise its destructor would delete the file
// that was just moved.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : file_(std::move(other.file_)), path_(std::exchange(other.path_, {})) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    std::swap(file_, other.file_);
    std::swap(path_, other.path_);
    return *this;
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
    }
}

// Syncing first means that the new name doesn't appear before the content is written out. The
// rename replaces an existing destination in one step, but only within one file system, so the
// file should be created beside it. On failure the path is kept, and the destructor still deletes
// the file.
Result<void> TemporaryFile::persist(const fs::path& destination) {
    TRY(file_.sync());
    if (::rename(path_.c_str(), destination.c_str()) != 0) {
        return fail_with_errno();
    }
    path_.clear();
    return {};
}

Result<void> create_folders(const fs::path& folder) {
    std::error_code code;
    // `create_directories` also returns false when the folder already exists, so only the code
    // tells a failure.
    if (!folder.empty() && !fs::create_directories(folder, code) && code) {
        return fail(code);
    }
    return {};
}

Result<void> set_permissions(const fs::path& path, fs::perms permissions) {
    if (::chmod(path.c_str(), static_cast<mode_t>(permissions)) != 0) {
        return fail_with_errno();
    }
    return {};
}

fs::file_status status_of(const fs::path& path) {
    std::error_code code;
    const auto status = fs::status(path, code);
    // Any failure reads as not found, also one such as a folder that may not be searched.
    return code || has_zero_byte(path.native()) ? fs::file_status(fs::file_type::not_found) : status;
}

std::optional<std::string> canonical_path_text(std::string_view path) {
    if (path.empty() || has_zero_byte(path)) {
        return std::nullopt;
    }
    std::error_code code;
    const auto canonical = fs::canonical(path, code);
    if (code) {
        return std::nullopt;
    }
    return path_text(canonical);
}

namespace {

/// Hands `visit` each link that the path leads through, links that they lead to included, in the order that the
/// system follows them, until it returns true.
template <typename Visit>
void visit_links_on(std::string_view path, Visit visit) {
    // Also ends the walk where links lead round in a circle.
    constexpr int max_links = 40;  // as the system follows at most
    if (path.empty() || has_zero_byte(path)) {
        return;
    }
    fs::path next(path);
    for (int links = 0; links < max_links && !next.empty(); ++links) {
        const auto link = first_link_on(next);
        if (!link || visit(*link)) {
            return;
        }
        next = link->onwards;
    }
}

}  // namespace

std::optional<LinkTimes> latest_link_times(std::string_view path) {
    std::optional<LinkTimes> latest;
    visit_links_on(path, [&](const LinkOnTheWay& link) {
        // The two maxima are taken apart and may come from different links: carried 10 and made
        // 20, then 15 and 12, give 15 and 20.
        latest = latest
                     ? LinkTimes{std::max(latest->carried, link.times.carried), std::max(latest->made, link.times.made)}
                     : link.times;
        return false;
    });
    return latest;
}

std::optional<std::string> first_link_made_after(std::string_view path, Time time) {
    std::optional<std::string> found;
    visit_links_on(path, [&](const LinkOnTheWay& link) {
        // A link made exactly at `time` doesn't count as later.
        if (link.times.made <= time) {
            return false;
        }
        // Only the folder is resolved. Resolving the whole path would follow the link and name its
        // target instead.
        if (const auto folder = canonical_path_text(path_text(link.link.parent_path()))) {
            found = path_text(fs::path(*folder) / link.link.filename());
        }
        return true;
    });
    return found;
}

// Describes the entry itself: a link at the end of the path is not followed, unlike in
// `identity_of`.
std::optional<EntryFacts> entry_facts(std::string_view path) {
    if (path.empty() || has_zero_byte(path)) {
        return std::nullopt;
    }
    const std::string text(path);
    struct statx info {};
    constexpr unsigned wanted = STATX_TYPE | STATX_INO | STATX_MTIME | STATX_CTIME | STATX_BTIME;
    if (::statx(AT_FDCWD, text.c_str(), AT_SYMLINK_NOFOLLOW, wanted, &info) != 0) {
        return std::nullopt;
    }
    // A birth time of zero is treated as not given, and `made` then falls back to the last status
    // change.
    const bool birth =
        (info.stx_mask & STATX_BTIME) != 0 && (info.stx_btime.tv_sec != 0 || info.stx_btime.tv_nsec != 0);
    return EntryFacts{.is_link = S_ISLNK(info.stx_mode),
                      .is_folder = S_ISDIR(info.stx_mode),
                      .id = identity_text(info),
                      .made = time_of(birth ? info.stx_btime : info.stx_ctime),
                      .made_is_birth = birth,
                      .carried = time_of(info.stx_mtime)};
}

std::optional<std::string> identity_of(std::string_view path) {
    if (path.empty() || has_zero_byte(path)) {
        return std::nullopt;
    }
    const std::string text(path);
    struct statx info {};
    // No flags, so links are followed and the identity is that of what the path finally leads to.
    if (::statx(AT_FDCWD, text.c_str(), 0, STATX_INO | STATX_BTIME, &info) != 0) {
        return std::nullopt;
    }
    return identity_text(info);
}

// Looks only at the components as written, without walking through the targets. If both "/a/x" and
// "/a/x/y" are links, the answer is "/a/x/y". A missing component ends the search, but a link
// found before it still counts.
std::optional<std::string> last_link_on(std::string_view path) {
    if (path.empty() || has_zero_byte(path)) {
        return std::nullopt;
    }
    std::optional<std::string> last;
    fs::path prefix;
    for (const auto& part : fs::path(path)) {
        prefix /= part;
        struct stat info {};
        if (::lstat(prefix.c_str(), &info) != 0) {
            break;
        }
        if (S_ISLNK(info.st_mode)) {
            last = path_text(prefix);
        }
    }
    return last;
}

std::string path_text(const fs::path& path) {
    // Bytes that aren't valid UTF-8 come out changed, so such a text no longer names the same
    // file.
    return to_valid_utf8(path.native());
}

std::string last_component(std::string_view path) {
    fs::path last;
    // Skips empty components and dots, so "/a/b/./" gives "b". The root alone gives an empty text,
    // as does a path ending in "..", which names no entry of its own.
    for (const auto& component : fs::path(path).relative_path()) {
        if (!component.empty() && component != ".") {
            last = component;
        }
    }
    return last == ".." ? "" : path_text(last);
}

}  // namespace copperleaf
