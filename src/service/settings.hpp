#pragma once

#include "config/app_config.hpp"
#include "platform/login_item.hpp"
#include "scanner/discovery.hpp"
#include "service/service.hpp"

// Every configuration that these functions return is `without_token`.

namespace copperleaf {

Result<AppConfig> get_config_blocking(const Service& service);

// What the stored configuration's Codex folder offers for tracking.
Result<std::vector<DiscoveredProject>> discover_projects_blocking(const Service& service);
Result<std::vector<DiscoveredConversation>> discover_conversations_blocking(const Service& service);

/// Validates and stores an edited configuration, and makes it take effect. The page never has the
/// token, so an empty one means "keep the stored one", which works while the keyring is locked
/// and is refused for another server.
Result<AppConfig> update_config(Service& service, AppConfig config);

/// `update_config`, with the login item kept in line: the program starts at login exactly when it
/// syncs by itself. When the save fails, the login item is put back. A new token asks for the keyring.
Result<AppConfig> save_config_blocking(Service& service, LoginItem& login_item, AppConfig config);

Result<void> set_auto_install_updates(Service& service, bool enabled);

}  // namespace copperleaf
