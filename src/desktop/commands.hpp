#pragma once

#include <string_view>

#include "base/json.hpp"
#include "base/thread_pool.hpp"
#include "platform/login_item.hpp"
#include "platform/opener.hpp"
#include "platform/window.hpp"
#include "service/service.hpp"
#include "updates/updates.hpp"

// The whole boundary between the page and the back end. The back end never calls the page:
// whatever the page wants to know, it asks.

namespace copperleaf {

/// What the commands work with. All of it must outlast the pool's tasks.
struct Backend {
    Service& service;
    Updates& updates;
    ThreadPool& pool;
    LoginItem& login_item;
    Opener& opener;
};

/// Starts the named command with its object of arguments. It returns at once: every command runs on
/// the pool, since even reading the database may have to wait.
void invoke_handler(const Backend& backend, std::string_view command, json::value arguments, Responder respond);

}  // namespace copperleaf
