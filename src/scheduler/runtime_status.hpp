#pragma once

#include <optional>
#include <string>

#include "service/service.hpp"

namespace copperleaf {

/// What the page shows of the work in the background.
struct RuntimeStatus {
    bool busy = false;
    std::optional<std::string> last_scan;
    std::optional<std::string> next_upload;  ///< none while automatic uploads are off
    std::string message;
};

Result<RuntimeStatus> runtime_status(const Service& service);

}  // namespace copperleaf
