#pragma once

#include "base/url.hpp"
#include "service/service.hpp"

// The settings that updating reads. It does without the credential store, which may be slow or locked.

namespace copperleaf {

Result<AppConfig> stored_config(const Service& service);
Result<Url> configured_server(const Service& service);

}  // namespace copperleaf
