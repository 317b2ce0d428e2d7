#include "scanner/prompt_rows.hpp"

namespace copperleaf {

std::string select_prompt_values(std::string_view from) {
    return fmt::format("SELECT id,fingerprint,project,session_id,session_title,content,source,ts_ms FROM {}", from);
}

Result<PromptValues> read_values_row(const Row& row) {
    PromptValues prompt;
    std::int64_t ts_ms = 0;
    TRY(row.read(prompt.id, prompt.fingerprint, prompt.project, prompt.session_id, prompt.session_title, prompt.content,
                 prompt.source, ts_ms));
    prompt.time = absl::FromUnixMillis(ts_ms);
    return prompt;
}

}  // namespace copperleaf
