#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "store/sqlite.hpp"

// What the settings offer for tracking: the folders and conversations in which the user has typed.
// Whatever can't be read is passed over without a word.

namespace copperleaf {

/// A rule that is not yet enabled.
using DiscoveredProject = Project;

/// Sorted by path.
std::vector<DiscoveredProject> discover_projects(const fs::path& codex_home);

struct DiscoveredConversation {
    std::string session_id;
    std::string title;  ///< the session id, for want of a better one
    std::string project;
    std::string updated_at;
};

/// The latest first.
std::vector<DiscoveredConversation> discover_conversations(const fs::path& codex_home);

/// A time of Codex's index, which has been RFC 3339 text, seconds and milliseconds over its versions.
std::optional<std::string> value_to_time_text(const SqlValue& value);

}  // namespace copperleaf
