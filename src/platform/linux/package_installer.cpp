#include "platform/linux/package_installer.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "platform/linux/loader.hpp"

namespace copperleaf {
namespace {

using Archive = std::unique_ptr<archive, decltype(&archive_read_free)>;

/// No other program names its files so: the prefix, then the six letters and digits of a temporary file.
constexpr std::string_view new_program_prefix = ".copperleaf-update-";

bool names_new_program(std::string_view name) {
    return consume_prefix(name, new_program_prefix) && name.size() == 6 &&
           std::ranges::all_of(name, is_ascii_alphanumeric);
}

/// An installation holds the lock until it ends, so one that can take it has found a file that nobody uses.
bool lock(const File& file) {
    return ::flock(file.descriptor(), LOCK_EX | LOCK_NB) == 0;
}

/// Only a file of its own: not a link, even one that leads to a file.
void remove_if_left_over(const fs::path& path) {
    const auto file = File::adopt(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (file && file->status().value_or(FileStatus{}).regular && lock(*file)) {
        ::unlink(path.c_str());
    }
}

Failure archive_failure(const Archive& reader) {
    const char* message = archive_error_string(reader.get());
    return fail(message != nullptr ? message : "unreadable package");
}

Result<Archive> open_archive(std::string_view package) {
    Archive reader(archive_read_new(), archive_read_free);
    if (archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK ||
        archive_read_support_format_tar(reader.get()) != ARCHIVE_OK ||
        archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
        return archive_failure(reader);
    }
    return reader;
}

bool names_program(archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    return name != nullptr && (name == std::string_view("copperleaf") || name == std::string_view("./copperleaf"));
}

/// Moves on to the next entry with the program's name. Null at the end of the archive.
Result<archive_entry*> next_program_entry(const Archive& reader) {
    while (true) {
        archive_entry* entry = nullptr;
        const int outcome = archive_read_next_header(reader.get(), &entry);
        if (outcome == ARCHIVE_EOF) {
            return nullptr;
        }
        // A name that doesn't fit the locale only gives a warning.
        if (outcome != ARCHIVE_OK && outcome != ARCHIVE_WARN) {
            return archive_failure(reader);
        }
        if (names_program(entry)) {
            return entry;
        }
    }
}

bool is_file_with_content(archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr &&
           archive_entry_size(entry) > 0;
}

Result<void> copy_entry(const Archive& reader, File& destination) {
    std::array<char, 65'536> buffer{};
    while (const auto count = archive_read_data(reader.get(), buffer.data(), buffer.size())) {
        if (count < 0) {
            return archive_failure(reader);
        }
        TRY(destination.write_all({buffer.data(), static_cast<std::size_t>(count)}));
    }
    return {};
}

Result<void> extract_program(std::string_view package, File& destination) {
    TRY_ASSIGN(const auto reader, open_archive(package));
    TRY_ASSIGN(auto* const entry, next_program_entry(reader));
    if (entry == nullptr || !is_file_with_content(entry)) {
        return fail("the package holds no program");
    }
    TRY(copy_entry(reader, destination));
    TRY_ASSIGN(const auto* const another, next_program_entry(reader));
    if (another != nullptr) {
        return fail("the package holds the program twice");
    }
    return {};
}

}  // namespace

Result<void> PackageInstaller::install(std::string_view package) {
    constexpr auto executable_by_all = static_cast<fs::perms>(0755);
    TRY_ASSIGN(auto replacement, TemporaryFile::create_in(program_.parent_path(), new_program_prefix));
    if (!lock(replacement.file())) {
        return fail_with_errno();
    }
    TRY(extract_program(package, replacement.file()));
    TRY(set_permissions(replacement.path(), executable_by_all));
    TRY(check_loadable(replacement.path(), program_));
    return replacement.persist(program_);
}

void PackageInstaller::remove_leftovers() {
    std::error_code code;
    for (fs::directory_iterator entry(program_.parent_path(), code), end; !code && entry != end;
         entry.increment(code)) {
        if (names_new_program(entry->path().filename().native()) && entry->path() != program_) {
            remove_if_left_over(entry->path());
        }
    }
}

}  // namespace copperleaf
