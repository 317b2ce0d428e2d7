#pragma once

#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/json.hpp"
#include "store/sqlite.hpp"

namespace copperleaf::test {

// Lines of a session file, each with its line feed. `more` adds members to the payload.

std::string record_line(std::string_view type, const json::object& payload, Time time = absl::UnixEpoch());
std::string header_line(std::string_view session_id, std::string_view cwd, json::object more = {});
std::string event_line(std::string_view text, Time time, json::object more = {});
std::string response_line(std::string_view text, Time time, json::object more = {});

/// A request inside the context that Codex's in-app browser wraps around it.
std::string with_browser_context(std::string_view request);

/// A text that was sent with two pictures, each inside the tags that Codex puts around it.
std::string picture_response_line(std::string_view text, Time time);

/// Writes a Codex data folder.
class CodexHome {
public:
    explicit CodexHome(fs::path folder);

    const fs::path& path() const { return path_; }
    fs::path session_path(std::string_view session_id) const;

    /// Starts the session's file anew, with its header and then `lines`.
    void write_session(std::string_view session_id, std::string_view cwd, std::string_view lines = {},
                       json::object more = {}) const;
    void append(std::string_view session_id, std::string_view lines) const;

    /// Creates an index whose table `threads` has these columns.
    Connection create_index(std::string_view columns = "id,rollout_path,title,source",
                            std::string_view file_name = "state_5.sqlite") const;

private:
    fs::path path_;
};

}  // namespace copperleaf::test
