#pragma once

#include <string>
#include <string_view>

#include "scanner/recognition.hpp"
#include "store/sqlite.hpp"

namespace copperleaf {

/// A statement whose rows `read_values_row` reads. `from` follows "FROM".
std::string select_prompt_values(std::string_view from);
Result<PromptValues> read_values_row(const Row& row);

}  // namespace copperleaf
