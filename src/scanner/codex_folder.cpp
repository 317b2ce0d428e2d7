#include "scanner/codex_folder.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "base/text.hpp"

namespace copperleaf {
namespace {

constexpr int max_walk_depth = 6;

struct Listing {
    std::vector<fs::directory_entry> entries;
    std::error_code failure;
};

/// Reads the folder whole, so that a walk holds one folder open at most.
Listing list_folder(const fs::path& folder) {
    Listing listing;
    for (fs::directory_iterator entry(folder, listing.failure); entry != fs::directory_iterator();
         entry.increment(listing.failure)) {
        listing.entries.push_back(*entry);
    }
    return listing;
}

bool has_session_name(const fs::path& path) {
    return path.extension() == ".jsonl" && path.filename().native().starts_with("rollout-");
}

/// Without the "." and the empty names that change nothing about where a path leads.
std::vector<fs::path> components(const fs::path& path) {
    std::vector<fs::path> names(path.begin(), path.end());
    std::erase_if(names, [](const fs::path& name) { return name.empty() || name == "."; });
    return names;
}

bool is_inside(const fs::path& path, const fs::path& folder) {
    const auto inner = components(path);
    const auto outer = components(folder);
    const auto [below, unmatched] = std::ranges::mismatch(inner, outer);
    return unmatched == outer.end() && std::find(below, inner.end(), "..") == inner.end();
}

Result<void> walk(const fs::path& folder, int depth, const SessionVisitor& visitor) {
    const auto listing = list_folder(folder);
    if (listing.failure) {
        visitor.on_unreadable();
    }
    for (const auto& entry : listing.entries) {
        std::error_code failure;
        const auto status = entry.symlink_status(failure);
        if (failure) {
            visitor.on_unreadable();
        } else if (fs::is_directory(status) && depth < max_walk_depth) {
            TRY(walk(entry.path(), depth + 1, visitor));
        } else if (fs::is_regular_file(status) && has_session_name(entry.path())) {
            TRY(visitor.on_file(entry.path()));
        }
    }
    return {};
}

}  // namespace

std::array<fs::path, 2> session_roots(const fs::path& codex_home) {
    return {codex_home / "sessions", codex_home / "archived_sessions"};
}

bool is_session_file(const fs::path& path, const fs::path& codex_home) {
    return has_session_name(path) &&
           std::ranges::any_of(session_roots(codex_home), [&](const fs::path& root) { return is_inside(path, root); });
}

Result<void> walk_session_files(const fs::path& codex_home, const SessionVisitor& visitor) {
    for (const auto& root : session_roots(codex_home)) {
        if (fs::is_directory(status_of(root))) {
            TRY(walk(root, 1, visitor));
        }
    }
    return {};
}

std::optional<std::uint32_t> codex_index_version(std::string_view name) {
    constexpr std::string_view extension = ".sqlite";
    if (!consume_prefix(name, "state_") || !name.ends_with(extension)) {
        return std::nullopt;
    }
    name.remove_suffix(extension.size());
    return parse_decimal<std::uint32_t>(name);
}

std::optional<Connection> open_codex_index(const fs::path& codex_home) {
    std::multimap<std::uint32_t, fs::path, std::greater<>> candidates;
    for (const auto& entry : list_folder(codex_home).entries) {
        const auto version = codex_index_version(entry.path().filename().native());
        if (version && fs::is_regular_file(status_of(entry.path()))) {  // opening a pipe would wait for ever
            candidates.emplace(*version, entry.path());
        }
    }
    for (const auto& [version, path] : candidates) {
        if (auto index = Connection::open(path, Connection::Access::read_only)) {
            return *std::move(index);
        }
    }
    return std::nullopt;
}

}  // namespace copperleaf
