#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "store/sqlite.hpp"

// Where things are in Codex's data folder, which is only ever read.

namespace copperleaf {

std::array<fs::path, 2> session_roots(const fs::path& codex_home);

/// Whether the path names a `rollout-*.jsonl` inside a session folder, by its text alone. The index
/// may name any path, so one that climbs with ".." is refused.
bool is_session_file(const fs::path& path, const fs::path& codex_home);

struct SessionVisitor {
    std::function<Result<void>(const fs::path&)> on_file;
    std::function<void()> on_unreadable = [] {};
};

/// Visits the session files of both folders until a visit fails. Links inside them are not followed.
Result<void> walk_session_files(const fs::path& codex_home, const SessionVisitor& visitor);

/// The N of a file named `state_N.sqlite`.
std::optional<std::uint32_t> codex_index_version(std::string_view name);

/// The index of sessions with the highest version that opens, read-only.
std::optional<Connection> open_codex_index(const fs::path& codex_home);

}  // namespace copperleaf
