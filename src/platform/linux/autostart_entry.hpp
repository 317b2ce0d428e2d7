#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/login_item.hpp"

namespace copperleaf {

/// A desktop entry in an XDG autostart folder.
class AutostartEntry final : public LoginItem {
public:
    /// `command` is the program's absolute path followed by its arguments.
    AutostartEntry(const std::filesystem::path& folder, std::string name, std::vector<std::string> command);

    Result<bool> is_registered() override;
    Result<void> set_registered(bool registered) override;

private:
    Result<void> write_entry() const;
    Result<void> remove_entry() const;

    std::filesystem::path path_;
    std::string name_;
    std::vector<std::string> command_;
};

}  // namespace copperleaf
