#include "platform/linux/autostart_entry.hpp"

#include <utility>

#include "base/ascii.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "platform/linux/glib.hpp"

namespace copperleaf {
namespace {

/// One word of an `Exec` line, quoted as desktop entries require.
std::string quote_word(std::string_view word) {
    constexpr std::string_view escaped = "\"`$\\";
    constexpr std::string_view reserved = " \t\n\r\"'\\><~|&;$*?#()`";
    std::string text;
    for (const char byte : word) {
        if (is_one_of(byte, escaped)) {
            text += '\\';
        } else if (byte == '%') {
            text += '%';
        }
        text += byte;
    }
    return word.find_first_of(reserved) == std::string_view::npos ? text : '"' + text + '"';
}

std::string exec_line(std::vector<std::string> command) {
    // "=" is forbidden in the first word, and desktops look that word up before they turn "%%" back
    // into "%". As an argument of a shell, such a path arrives unharmed.
    if (command.front().find_first_of("=%") != std::string::npos) {
        command.insert(command.begin(), {"/bin/sh", "-c", R"(exec "$0" "$@")"});
    }
    std::string line;
    for (const auto& word : command) {
        line += (line.empty() ? "" : " ") + quote_word(word);
    }
    return line;
}

}  // namespace

AutostartEntry::AutostartEntry(const fs::path& folder, std::string name, std::vector<std::string> command)
    : path_(folder / (name + ".desktop")), name_(std::move(name)), command_(std::move(command)) {}

Result<bool> AutostartEntry::is_registered() {
    std::error_code code;
    const bool exists = fs::exists(path_, code);
    if (code) {
        return fail(code);
    }
    return exists;
}

Result<void> AutostartEntry::set_registered(bool registered) {
    return registered ? write_entry() : remove_entry();
}

Result<void> AutostartEntry::write_entry() const {
    const auto exec = exec_line(command_);
    if (!is_valid_utf8(exec)) {
        return fail("程序路径不是有效的 UTF-8 文本");
    }
    const glib::Owned<GKeyFile, g_key_file_unref> entry(g_key_file_new());
    for (const auto& [key, value] :
         {std::pair{"Type", "Application"}, {"Name", name_.c_str()}, {"Exec", exec.c_str()}}) {
        g_key_file_set_string(entry.get(), G_KEY_FILE_DESKTOP_GROUP, key, value);
    }
    TRY(create_folders(path_.parent_path()));
    glib::ErrorSlot error;
    g_key_file_save_to_file(entry.get(), path_.c_str(), error.out());
    return error.result();
}

Result<void> AutostartEntry::remove_entry() const {
    std::error_code code;
    if (!fs::remove(path_, code) && code) {
        return fail(code);
    }
    return {};
}

}  // namespace copperleaf
