#pragma once

#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "config/app_config.hpp"
#include "scanner/recognition.hpp"
#include "store/inheritance.hpp"

// Once a project's folder has moved, a line of a session file reads as a prompt of another path, with
// another id and fingerprint. It is still one prompt, with one row and one history.

namespace copperleaf {

/// Gives a prompt what is known of its text under the other paths of its project, stored or pruned.
Result<void> inherit_from_other_paths(Connection& db, const PromptValues& prompt);

/// The stored rows of this very line under other paths.
Result<std::vector<PromptNames>> rows_under_other_paths(Connection& db, const PromptValues& prompt);

/// The ids of the rows that one scan stored, kept small: by their hashes, which two ids share only so rarely that it
/// matters not, since then a row is only not taken over.
class StoredRows {
public:
    void add(std::string_view id) { hashes_.insert(std::hash<std::string_view>{}(id)); }
    bool contains(std::string_view id) const { return hashes_.contains(std::hash<std::string_view>{}(id)); }

private:
    std::unordered_set<std::size_t> hashes_;
};

/// The rows that this very line was stored as under other paths than its own before, where it has none under its
/// own and this scan didn't store them: those are the rows of lines that the same session holds at the same moment in
/// other folders. A line read again may be placed anew, where a folder was made at the path where its own was, or
/// where an upgrade tells better where a link led, and it is still the one line.
Result<std::vector<PromptNames>> rows_placed_elsewhere(Connection& db, const PromptValues& prompt,
                                                       const StoredRows& stored_since);

/// Earlier versions could store a line twice, under two folders that it was placed in. Folds the rows of each such line
/// into the one that was uploaded, else the first stored, which takes over what is known of the others.
Result<void> fold_lines_stored_twice(Connection& db, Time now);

/// `inherit_from_other_paths` for all that is pending, since a move or a withdrawal may be learnt after
/// a prompt was stored.
Result<void> settle_pending_of_moved_projects(Connection& db, const AppConfig& config, Time now);

}  // namespace copperleaf
