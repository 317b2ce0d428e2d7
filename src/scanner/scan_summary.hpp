#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace copperleaf {

struct ScanSummary {
    std::uint64_t files = 0;      ///< session files with a usable header, new content or not
    std::uint64_t added = 0;      ///< prompts stored
    std::uint64_t sanitized = 0;  ///< stored prompts that were cleaned anew
    std::uint64_t skipped = 0;    ///< prompts that were stored already

    /// Trouble with one file or folder, which doesn't stop a scan.
    std::vector<std::string> warnings;
};

/// Keeps the first twenty different warnings.
inline void push_warning(std::vector<std::string>& warnings, std::string text) {
    constexpr std::size_t max_warnings = 20;
    if (warnings.size() < max_warnings && std::ranges::count(warnings, text) == 0) {
        warnings.push_back(std::move(text));
    }
}

}  // namespace copperleaf
