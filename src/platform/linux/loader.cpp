#include "platform/linux/loader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <span>
#include <vector>

#include <link.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/text.hpp"

namespace copperleaf {
namespace {

using ElfHeader = ElfW(Ehdr);
using ElfSegment = ElfW(Phdr);

/// The text from `offset` up to a zero byte, but no more than a path can hold.
Result<std::string> read_text(const File& file, std::uint64_t offset) {
    std::array<char, PATH_MAX> buffer{};
    TRY_ASSIGN(const auto bytes, file.read_at(offset, buffer));
    return std::string(bytes.substr(0, bytes.find('\0')));
}

template <class Record>
Result<Record> read_record(const File& file, std::uint64_t offset) {
    Record record{};
    TRY_ASSIGN(const auto bytes, file.read_at(offset, std::span(reinterpret_cast<char*>(&record), sizeof record)));
    if (bytes.size() != sizeof record) {
        return fail("the program is cut short");
    }
    return record;
}

bool is_elf(const fs::path& path) {
    const auto file = File::open_for_reading(path);
    return file && read_text(*file, 0).value_or("").starts_with(ELFMAG);
}

Result<void> check_interpreter(std::string_view first_line) {
    first_line.remove_prefix(std::min(first_line.find_first_not_of(" \t"), first_line.size()));
    const std::string interpreter(first_line.substr(0, first_line.find_first_of(" \t\n")));
    if (::access(interpreter.c_str(), X_OK) != 0) {
        return fail("the script's interpreter is missing: {}", interpreter);
    }
    return {};
}

Result<void> check_header(const ElfHeader& header, const ElfHeader& own) {
    if (header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] || header.e_machine != own.e_machine) {
        return fail("the program is built for another processor");
    }
    if ((header.e_type != ET_EXEC && header.e_type != ET_DYN) || header.e_entry == 0) {
        return fail("the program is not an executable");
    }
    return {};
}

/// The loader that an executable names. Empty if it is linked statically.
Result<std::string> read_loader(const File& file, const ElfHeader& header) {
    TRY_ASSIGN(const auto status, file.status());
    std::string loader;
    for (std::size_t index = 0; index < header.e_phnum; ++index) {
        TRY_ASSIGN(const auto segment, read_record<ElfSegment>(file, header.e_phoff + index * sizeof(ElfSegment)));
        if (segment.p_type == PT_LOAD && segment.p_filesz > 0 && segment.p_offset + segment.p_filesz > status.size) {
            return fail("the program is cut short");
        }
        if (segment.p_type == PT_INTERP) {
            TRY_ASSIGN(loader, read_text(file, segment.p_offset));
        }
    }
    return loader;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers(texts.size() + 1);
    std::ranges::transform(texts, pointers.begin(), [](std::string& text) { return text.data(); });
    return pointers;
}

/// All that a command prints, with `settings` after this process's environment. If the command fails, that is the
/// error.
Result<std::string> output_of(std::vector<std::string> command, std::vector<std::string> settings) {
    for (auto** inherited = environ; *inherited != nullptr; ++inherited) {
        settings.emplace(settings.begin(), *inherited);
    }
    const auto argv = pointers_to(command);
    const auto envp = pointers_to(settings);
    TRY_ASSIGN(const auto output, File::adopt(::memfd_create("output", MFD_CLOEXEC)));

    posix_spawn_file_actions_t actions{};
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, output.descriptor(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output.descriptor(), STDERR_FILENO);
    pid_t child = 0;
    const int error = ::posix_spawn(&child, argv.front(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return fail(std::error_code(error, std::generic_category()));
    }

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    TRY_ASSIGN(auto text, output.read_all());
    if (status != 0) {
        return fail("{} failed: {}", command.front(), text);
    }
    return text;
}

/// The loader also prints warnings, after which a program starts all the same. It never translates.
bool reports_something_missing(std::string_view line) {
    const auto has = [line](std::string_view part) { return line.find(part) != std::string_view::npos; };
    return line.ends_with(" => not found") || line.starts_with("undefined symbol: ") ||
           (has(": version `") && has("' not found"));
}

/// When it only traces, the loader goes on past what is missing and ends with success, so its report decides.
Result<void> ask_loader(const std::string& loader, const std::string& executable) {
    // A function that is bound only when called is found missing by the second trace alone. There only the
    // executable's own count: one that a system library lacks would otherwise bar every update.
    const auto own_symbol = fmt::format("({})", executable);
    for (const bool bind_all : {false, true}) {
        TRY_ASSIGN(const auto report, output_of({loader, executable}, {"LD_TRACE_LOADED_OBJECTS=1", "LD_WARN=1",
                                                                       bind_all ? "LD_BIND_NOW=1" : "LD_BIND_NOW="}));
        for (const auto line : split(report, '\n')) {
            if (reports_something_missing(line) && (!bind_all || line.ends_with(own_symbol))) {
                return fail("the program can't be loaded: {}", line);
            }
        }
    }
    return {};
}

Result<void> check_executable(const File& file, const fs::path& path) {
    TRY_ASSIGN(const auto self, File::open_for_reading("/proc/self/exe"));
    TRY_ASSIGN(const auto own_header, read_record<ElfHeader>(self, 0));
    TRY_ASSIGN(const auto header, read_record<ElfHeader>(file, 0));
    TRY(check_header(header, own_header));

    TRY_ASSIGN(const auto own_loader, read_loader(self, own_header));
    TRY_ASSIGN(const auto loader, read_loader(file, header));
    if (loader.empty()) {
        return {};
    }
    // Any other might run the program when asked to trace it.
    if (std::error_code code; !fs::equivalent(loader, own_loader, code)) {
        return fail("the program needs another loader: {}", loader);
    }
    // The loader would search the library folders for a bare name.
    return ask_loader(loader, fs::path(".") / path);
}

}  // namespace

Result<void> check_loadable(const fs::path& successor, const fs::path& program) {
    TRY_ASSIGN(const auto file, File::open_for_reading(successor));
    TRY_ASSIGN(const auto beginning, read_text(file, 0));
    if (beginning.starts_with(ELFMAG)) {
        return check_executable(file, successor);
    }
    if (std::string_view script = beginning; consume_prefix(script, "#!")) {
        return check_interpreter(script);
    }
    if (is_elf(program)) {
        return fail("the program is not an executable");
    }
    return {};
}

}  // namespace copperleaf
