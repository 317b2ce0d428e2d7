#include "scanner/opening.hpp"

#include "config/normalize.hpp"

namespace copperleaf {
namespace {

Result<std::optional<PromptValues>> read_until_prompt(const fs::path& path, FileContext context) {
    TRY_ASSIGN(const auto file, File::open_for_reading(path));
    TRY_ASSIGN(const auto status, file.status());
    for (LineReader reader(file, 0, status.size);;) {
        TRY_ASSIGN(const auto line, reader.next_session_line());
        if (!line.complete()) {
            return std::nullopt;
        }
        TRY_ASSIGN(const auto record, parse_session_record(line));
        if (!record.payload.cwd.empty()) {
            context.cwd = normalize_path(record.payload.cwd);
        }
        TRY_ASSIGN(auto prompt, recognise_prompt(record, line, context, earliest_time));
        if (prompt) {
            return prompt;
        }
    }
}

}  // namespace

std::optional<PromptValues> read_opening_prompt(const fs::path& path, const std::string& session_id) {
    return read_until_prompt(path, {.session_id = session_id}).value_or(std::nullopt);
}

}  // namespace copperleaf
