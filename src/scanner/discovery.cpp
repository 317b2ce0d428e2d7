#include "scanner/discovery.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "base/text.hpp"
#include "config/normalize.hpp"
#include "scanner/codex_folder.hpp"
#include "scanner/session_header.hpp"

namespace copperleaf {
namespace {

using ProjectsByPath = std::map<std::string, DiscoveredProject>;
using ConversationsById = std::map<std::string, DiscoveredConversation>;

template <class Record>
std::vector<Record> values_of(const std::map<std::string, Record>& records) {
    std::vector<Record> values;
    values.reserve(records.size());
    for (const auto& [key, record] : records) {
        values.push_back(record);
    }
    return values;
}

void for_each_session_file(const fs::path& codex_home, const std::function<void(const fs::path&)>& visit) {
    const auto on_file = [&](const fs::path& path) {
        visit(path);
        return Result<void>();
    };
    ignore_failure(walk_session_files(codex_home, {.on_file = on_file}));
}

struct UserSession {
    SessionHeader header;
    Time modified;
};

std::optional<UserSession> read_user_session(const fs::path& path, const SessionHint& hint) {
    const auto file = File::open_for_reading(path);
    const auto status = file.and_then([](const File& opened) { return opened.status(); });
    if (!status || !status->regular) {
        return std::nullopt;
    }
    const auto first = LineReader(*file, 0, status->size).next_line_past_blank_ones();
    if (!first || !first->line.complete()) {
        return std::nullopt;
    }
    const auto header = read_session_header(parse_session_record(first->line).value_or(Record()), hint);
    if (!header || header->excluded) {
        return std::nullopt;
    }
    return UserSession{*header, status->modified};
}

void collect_project(ProjectsByPath& projects, std::string_view folder) {
    constexpr std::size_t max_projects = 5000;
    if (folder.empty() || projects.size() >= max_projects) {
        return;
    }
    const auto path = normalize_path(folder);
    const auto name = last_component(path);
    projects.try_emplace(path, Project{.path = path, .name = name.empty() ? path : name});
}

void collect_indexed_projects(ProjectsByPath& projects, Connection& index) {
    auto threads = index.query("SELECT DISTINCT substr(cwd,1,4096),substr(source,1,4096) FROM threads");
    ignore_failure(threads.for_each([&](const Row& row) {
        std::string folder;
        std::string source;
        if (row.read(folder, source) && is_interactive_source(source)) {
            collect_project(projects, folder);
        }
        return Result<void>();
    }));
}

std::string timestamp_text(const std::optional<std::string>& indexed_time, Time modified) {
    return indexed_time ? *indexed_time : now_rfc3339(modified);
}

std::optional<DiscoveredConversation> read_rollout_head(const fs::path& path, const SessionHint& hint,
                                                        const std::optional<std::string>& indexed_time) {
    // The header is read without the hint's title, which must not hide the file's own if it is blank.
    const auto session = hint.excluded ? std::nullopt : read_user_session(path, {.session_id = hint.session_id});
    if (!session || session->header.session_id.empty()) {
        return std::nullopt;
    }
    const auto& header = session->header;
    const auto& title = is_blank(hint.title) ? header.title : hint.title;
    return DiscoveredConversation{
        .session_id = header.session_id,
        .title = is_blank(title) ? header.session_id : title,
        .project = header.project,
        .updated_at = timestamp_text(indexed_time, session->modified),
    };
}

/// One session may have several files; each field keeps the best that any of them has.
void merge_conversation(ConversationsById& conversations, const std::optional<DiscoveredConversation>& found) {
    if (!found) {
        return;
    }
    auto& known = conversations.try_emplace(found->session_id, *found).first->second;
    known.updated_at = std::max(known.updated_at, found->updated_at);
    if (known.project.empty()) {
        known.project = found->project;
    }
    if (known.title == known.session_id) {
        known.title = found->title;
    }
}

/// Which columns `threads` has depends on the version of Codex.
std::string select_threads(Connection& index) {
    const auto columns = index.query("SELECT name FROM pragma_table_info('threads')")
                             .all<std::string>()
                             .value_or(std::vector<std::string>());
    const auto first_of = [&](std::initializer_list<std::string_view> names, std::string_view fallback) {
        std::string present;
        for (const auto name : names) {
            if (std::ranges::count(columns, name) > 0) {
                present.append(name).append(",");
            }
        }
        return present.empty() ? std::string(fallback) : fmt::format("COALESCE({}{})", present, fallback);
    };
    const auto text = [&](std::string_view name) { return first_of({name}, "''"); };
    return fmt::format("SELECT {},{},{},{},{},{},{} FROM threads", text("id"), text("rollout_path"), text("title"),
                       text("source"), first_of({"updated_at_ms", "updated_at", "created_at_ms", "created_at"}, "NULL"),
                       text("thread_source"), text("agent_path"));
}

/// Returns the files that the index names, listed or not.
std::set<fs::path> collect_indexed_conversations(ConversationsById& conversations, Connection& index,
                                                 const fs::path& codex_home) {
    std::set<fs::path> seen;
    ignore_failure(index.query(select_threads(index)).for_each([&](const Row& row) {
        SessionHint hint;
        std::string path;
        std::string source;
        SqlValue time;
        std::string thread_source;
        std::string agent_path;
        if (row.read(hint.session_id, path, hint.title, source, time, thread_source, agent_path) &&
            is_session_file(path, codex_home)) {
            hint.excluded = is_automated_session(source, thread_source, agent_path);
            seen.insert(fs::path(path).lexically_normal());
            merge_conversation(conversations, read_rollout_head(path, hint, value_to_time_text(time)));
        }
        return Result<void>();
    }));
    return seen;
}

std::optional<Time> time_from_number(std::int64_t number) {
    // As seconds that is the year 5138, and as milliseconds 1973.
    constexpr std::int64_t max_seconds = 100'000'000'000;
    return time_from_epoch_ms(number >= -max_seconds && number <= max_seconds ? number * 1000 : number);
}

std::optional<Time> time_from_value(const SqlValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        const auto number = parse_decimal<std::int64_t>(*text);
        return number ? time_from_number(*number) : parse_rfc3339(*text);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        constexpr double safely_rounded = 1e18;
        return std::abs(*real) < safely_rounded ? time_from_number(std::llround(*real)) : std::nullopt;
    }
    const auto* integer = std::get_if<std::int64_t>(&value);
    return integer != nullptr ? time_from_number(*integer) : std::nullopt;
}

}  // namespace

std::vector<DiscoveredProject> discover_projects(const fs::path& codex_home) {
    ProjectsByPath projects;
    if (auto index = open_codex_index(codex_home)) {
        collect_indexed_projects(projects, *index);
    }
    for_each_session_file(codex_home, [&](const fs::path& path) {
        if (const auto session = read_user_session(path, {})) {
            collect_project(projects, session->header.project);
        }
    });
    return values_of(projects);
}

std::vector<DiscoveredConversation> discover_conversations(const fs::path& codex_home) {
    ConversationsById conversations;
    std::set<fs::path> seen;
    if (auto index = open_codex_index(codex_home)) {
        seen = collect_indexed_conversations(conversations, *index, codex_home);
    }
    for_each_session_file(codex_home, [&](const fs::path& path) {
        if (!seen.contains(path.lexically_normal())) {
            merge_conversation(conversations, read_rollout_head(path, {}, std::nullopt));
        }
    });

    auto list = values_of(conversations);
    std::ranges::sort(list, [](const DiscoveredConversation& a, const DiscoveredConversation& b) {
        return std::tie(b.updated_at, a.title, a.session_id) < std::tie(a.updated_at, b.title, b.session_id);
    });
    return list;
}

std::optional<std::string> value_to_time_text(const SqlValue& value) {
    const auto time = time_from_value(value);
    return time ? std::optional(now_rfc3339(*time)) : std::nullopt;
}

}  // namespace copperleaf
