#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace copperleaf {

/// None when the variable is not set; a variable may be set and empty.
std::optional<std::string> environment_variable(const char* name);

/// `HOME`, or else what the user database says.
std::optional<std::filesystem::path> home_folder();

}  // namespace copperleaf
