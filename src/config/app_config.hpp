#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace copperleaf {

/// How many hours a tracking rule looks back. None means all history.
using Lookback = std::optional<std::uint32_t>;

constexpr std::uint32_t default_lookback_hours = 48;

/// A rule that tracks everything typed in one folder.
struct Project {
    std::string path;
    std::string name;
    bool enabled = false;
    Lookback lookback_hours = default_lookback_hours;

    bool operator==(const Project&) const = default;
};

/// A rule that tracks one Codex session.
struct Conversation {
    std::string session_id;
    std::string title;
    bool enabled = false;
    Lookback lookback_hours = default_lookback_hours;

    bool operator==(const Conversation&) const = default;
};

/// The user's whole configuration. Start from `default_config()`.
struct AppConfig {
    std::string codex_home;
    std::vector<Project> projects;
    std::vector<Conversation> conversations;
    std::string server_url;
    std::string collector_token;  ///< held in memory only: see `without_token`
    bool token_configured = false;
    std::string saved_binding;  ///< not in the JSON: the binding key of the saved token, known without the keyring
    std::vector<std::string> excluded_keywords;

    // Settings of earlier versions. They are carried along, and nothing acts on them.
    std::string document_url;
    std::string cli_path = "lark-cli";
    std::string daily_time = "21:00";

    // Both follow from `sync_configured`.
    bool auto_upload = false;
    bool start_at_login = false;

    bool auto_install_updates = true;

    bool operator==(const AppConfig&) const = default;
};

AppConfig default_config();

/// The form that may be stored or shown: it only tells whether there is a token.
AppConfig without_token(AppConfig config);

/// Whether there is a token, be it at hand or only saved.
bool has_token(const AppConfig& config);

/// Of a configuration that was loaded with its token: one was saved, but the keyring doesn't have it.
bool is_token_lost(const AppConfig& config);

bool has_enabled_rule(const AppConfig& config);

/// Whether the background sync has all it needs: a server, a token and something to track.
bool sync_configured(const AppConfig& config);

/// Sets `auto_upload` and `start_at_login` to whether syncing is configured.
void align_sync_switches(AppConfig& config);

Result<void> from_json(const json::value& value, Project& project);
Result<void> from_json(const json::value& value, Conversation& conversation);

/// A missing key takes its value from `default_config()`.
Result<void> from_json(const json::value& value, AppConfig& config);

json::value to_json(const Project& project);
json::value to_json(const Conversation& conversation);
json::value to_json(const AppConfig& config);

}  // namespace copperleaf
