#include "config/app_config.hpp"

#include <algorithm>

#include "base/environment.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "config/product.hpp"

namespace copperleaf {
namespace {

fs::path default_codex_home() {
    if (auto folder = environment_variable("CODEX_HOME")) {
        return *std::move(folder);
    }
    return home_folder().value_or("") / ".codex";
}

}  // namespace

AppConfig default_config() {
    return {.codex_home = path_text(default_codex_home()), .server_url = std::string(product::default_server_url)};
}

AppConfig without_token(AppConfig config) {
    config.token_configured = has_token(config);
    config.collector_token.clear();
    config.saved_binding.clear();
    return config;
}

bool has_token(const AppConfig& config) {
    return !config.collector_token.empty() || !config.saved_binding.empty();
}

bool is_token_lost(const AppConfig& config) {
    return config.collector_token.empty() && !config.saved_binding.empty();
}

bool has_enabled_rule(const AppConfig& config) {
    return std::ranges::any_of(config.projects, &Project::enabled) ||
           std::ranges::any_of(config.conversations, &Conversation::enabled);
}

bool sync_configured(const AppConfig& config) {
    return has_token(config) && !is_blank(config.server_url) && has_enabled_rule(config);
}

void align_sync_switches(AppConfig& config) {
    config.auto_upload = config.start_at_login = sync_configured(config);
}

Result<void> from_json(const json::value& value, Project& project) {
    return read_members(value, {
                                   required_member("path", project.path),
                                   required_member("name", project.name),
                                   required_member("enabled", project.enabled),
                                   optional_member("lookback_hours", project.lookback_hours),
                               });
}

Result<void> from_json(const json::value& value, Conversation& conversation) {
    return read_members(value, {
                                   required_member("session_id", conversation.session_id),
                                   required_member("title", conversation.title),
                                   required_member("enabled", conversation.enabled),
                                   optional_member("lookback_hours", conversation.lookback_hours),
                               });
}

Result<void> from_json(const json::value& value, AppConfig& config) {
    config = default_config();
    return read_members(value, {
                                   optional_member("codex_home", config.codex_home),
                                   optional_member("projects", config.projects),
                                   optional_member("conversations", config.conversations),
                                   optional_member("server_url", config.server_url),
                                   optional_member("collector_token", config.collector_token),
                                   optional_member("token_configured", config.token_configured),
                                   optional_member("excluded_keywords", config.excluded_keywords),
                                   optional_member("document_url", config.document_url),
                                   optional_member("cli_path", config.cli_path),
                                   optional_member("daily_time", config.daily_time),
                                   optional_member("auto_upload", config.auto_upload),
                                   optional_member("start_at_login", config.start_at_login),
                                   optional_member("auto_install_updates", config.auto_install_updates),
                               });
}

json::value to_json(const Project& project) {
    return json::object{
        {"path", project.path},
        {"name", project.name},
        {"enabled", project.enabled},
        {"lookback_hours", to_json(project.lookback_hours)},
    };
}

json::value to_json(const Conversation& conversation) {
    return json::object{
        {"session_id", conversation.session_id},
        {"title", conversation.title},
        {"enabled", conversation.enabled},
        {"lookback_hours", to_json(conversation.lookback_hours)},
    };
}

json::value to_json(const AppConfig& config) {
    return json::object{
        {"codex_home", config.codex_home},
        {"projects", to_json(config.projects)},
        {"conversations", to_json(config.conversations)},
        {"server_url", config.server_url},
        {"collector_token", config.collector_token},
        {"token_configured", config.token_configured},
        {"excluded_keywords", to_json(config.excluded_keywords)},
        {"document_url", config.document_url},
        {"cli_path", config.cli_path},
        {"daily_time", config.daily_time},
        {"auto_upload", config.auto_upload},
        {"start_at_login", config.start_at_login},
        {"auto_install_updates", config.auto_install_updates},
    };
}

}  // namespace copperleaf
