#include "config/validation.hpp"

#include <algorithm>
#include <set>

#include "base/ascii.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "config/normalize.hpp"

namespace copperleaf {
namespace {

constexpr std::size_t max_projects = 500;
constexpr std::size_t max_keywords = 200;
constexpr std::size_t max_keyword_chars = 128;
constexpr std::size_t max_name_chars = 100;

std::string display_name(std::string_view entered, std::string_view fallback) {
    const auto name = truncate_chars(trim(entered), max_name_chars);
    return std::string(name.empty() ? fallback : name);
}

Result<void> validate_codex_home(std::string& folder) {
    folder = trim(folder);
    if (!folder.starts_with('/')) {
        return fail("Codex 数据目录请填写绝对路径");
    }
    if (!fs::exists(status_of(folder))) {
        return fail("Codex 数据目录不存在");
    }
    return {};
}

Result<void> validate_server(AppConfig& config) {
    TRY_ASSIGN(const auto url, normalize_server_url(config.server_url));
    config.server_url = url.text();
    const auto& token = config.collector_token;
    if (token.size() > max_token_bytes || !std::ranges::all_of(token, is_ascii_visible)) {
        return fail("个人采集密钥格式无效");
    }
    return {};
}

Result<void> validate_keywords(std::vector<std::string>& keywords) {
    if (keywords.size() > max_keywords) {
        return fail("最多设置 200 个排除关键词");
    }
    keywords = normalize_keywords(keywords);
    for (const auto& keyword : keywords) {
        if (count_chars(keyword) > max_keyword_chars || has_control_char(keyword)) {
            return fail("排除关键词最长 128 字，且不能包含控制字符");
        }
    }
    return {};
}

Result<void> validate_projects(std::vector<Project>& projects) {
    std::set<std::string> seen;
    for (auto& project : projects) {
        if (project.lookback_hours == 0U) {
            return fail("项目的回溯时长必须大于 0，或选择全部历史");
        }
        const std::string path(trim(project.path));
        if (!path.starts_with('/')) {
            return fail("项目请填写绝对路径：{}", path);
        }
        project.path = canonical_path_text(path).value_or(path);
        if (!seen.insert(normalize_path(project.path)).second) {
            return fail("项目白名单有重复路径");
        }
        const auto folder = last_component(project.path);
        project.name = display_name(project.name, folder.empty() ? "项目" : folder);
    }
    return {};
}

Result<void> validate_conversations(std::vector<Conversation>& conversations) {
    std::set<std::string> seen;
    for (auto& conversation : conversations) {
        auto& id = conversation.session_id;
        id = trim(id);
        if (id.empty() || id.size() > max_session_id_bytes || has_control_char(id)) {
            return fail("对话 ID 无效");
        }
        if (!seen.insert(id).second) {
            return fail("对话追踪列表有重复 ID");
        }
        if (conversation.lookback_hours == 0U) {
            return fail("对话的回溯时长必须大于 0，或选择全部历史");
        }
        conversation.title = display_name(conversation.title, id);
    }
    return {};
}

}  // namespace

Result<void> validate_config(AppConfig& config) {
    const auto disabled = [](const auto& rule) { return !rule.enabled; };
    std::erase_if(config.projects, disabled);
    std::erase_if(config.conversations, disabled);
    if (config.projects.size() > max_projects) {
        return fail("白名单最多 500 个项目");
    }
    TRY(validate_codex_home(config.codex_home));
    TRY(validate_server(config));
    TRY(validate_keywords(config.excluded_keywords));
    TRY(validate_projects(config.projects));
    TRY(validate_conversations(config.conversations));
    align_sync_switches(config);
    return {};
}

}  // namespace copperleaf
