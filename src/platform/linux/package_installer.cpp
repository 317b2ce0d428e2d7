#include "platform/linux/package_installer.hpp"

#include <array>
#include <memory>

#include <archive.h>
#include <archive_entry.h>

#include "platform/linux/loader.hpp"

namespace copperleaf {
namespace {

using Archive = std::unique_ptr<archive, decltype(&archive_read_free)>;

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
    TRY_ASSIGN(auto replacement, TemporaryFile::create_in(program_.parent_path()));
    TRY(extract_program(package, replacement.file()));
    TRY(set_permissions(replacement.path(), executable_by_all));
    TRY(check_loadable(replacement.path(), program_));
    return replacement.persist(program_);
}

}  // namespace copperleaf
