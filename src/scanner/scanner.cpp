#include "scanner/scanner.hpp"

#include <algorithm>
#include <tuple>

#include "base/digest.hpp"
#include "base/uuid.hpp"
#include "scanner/codex_folder.hpp"
#include "scanner/cursor.hpp"
#include "scanner/ingestion.hpp"
#include "scanner/keywords.hpp"
#include "scanner/moved_projects.hpp"
#include "scanner/recleaning.hpp"
#include "scanner/second_copies.hpp"
#include "store/exclusions.hpp"
#include "store/meta.hpp"
#include "store/project_paths.hpp"
#include "store/pruning.hpp"

namespace copperleaf {
namespace {

/// Change it along with the cleaning rules, and every file is read again by the new ones.
constexpr std::string_view cleaning_rules_tag = "browser-request-attachments-v7";

/// Covers everything that decides which of a file's prompts are stored.
std::string scope_hash(const AppConfig& config, const WindowCutoffs& cutoffs) {
    auto rules = enabled_rules(config);
    std::ranges::sort(rules, {}, [](const TrackingRule& rule) { return std::tie(rule.id, rule.lookback); });
    json::array projects;
    json::array conversations;
    for (const auto& rule : rules) {
        (rule.id.kind == TrackingKind::project ? projects : conversations)
            .emplace_back(json::array{rule.id.key, to_json(rule.lookback)});
    }
    return sha256_hex(json::serialize(
        json::array{cleaning_rules_tag, scope_json(cutoffs), config.codex_home, projects, conversations}));
}

/// Under another scope, the lines before a cursor may hold prompts that were passed over.
Result<void> forget_cursors_of_other_scope(Connection& db, const std::string& scope) {
    constexpr std::string_view key = "scan_scope";
    TRY_ASSIGN(const auto stored, meta_get(db, key));
    if (stored == scope) {
        return {};
    }
    TRY(forget_cursors(db));
    return meta_set(db, key, scope);
}

struct ThreadRow {
    std::string id;
    std::string rollout_path;
    std::string title;
    std::string source;
};

Result<void> read_indexed_files(const ScanPass& pass, Connection& index, const fs::path& codex_home) {
    auto threads = index.query(R"(
        SELECT substr(COALESCE(id,''),1,128),substr(COALESCE(rollout_path,''),1,4096),
               substr(COALESCE(title,''),1,300),substr(COALESCE(source,''),1,4096) FROM threads)");
    if (!threads.prepared()) {
        push_warning(pass.summary.warnings, "Codex 索引结构暂不支持，已改为读取本地会话文件。");
        return {};
    }
    return threads.for_each([&](const Row& row) -> Result<void> {
        ThreadRow thread;
        TRY(row.read(thread.id, thread.rollout_path, thread.title, thread.source));
        if (!is_session_file(thread.rollout_path, codex_home) || !fs::is_regular_file(status_of(thread.rollout_path))) {
            return {};
        }
        return scan_session_file(pass, thread.rollout_path,
                                 {thread.id, thread.title, !is_interactive_source(thread.source)});
    });
}

/// The index goes first, for it knows the titles; the walk finds the files that it doesn't name.
Result<void> read_session_files(const ScanPass& pass, const fs::path& codex_home) {
    if (auto index = open_codex_index(codex_home)) {
        TRY(read_indexed_files(pass, *index, codex_home));
    }
    return walk_session_files(
        codex_home, {
                        .on_file = [&](const fs::path& path) { return scan_session_file(pass, path, {}); },
                        .on_unreadable = [&] { push_warning(pass.summary.warnings, "部分 Codex 会话目录无法读取。"); },
                    });
}

Result<void> collect_prompts(Connection& db, const AppConfig& config, Time now, ScanSummary& summary) {
    TRY_ASSIGN(auto cutoffs, window_cutoffs(db, config, now));
    if (!fs::is_directory(status_of(config.codex_home))) {
        return fail("Codex 数据目录不存在：{}", config.codex_home);
    }
    TRY(forget_cursors_of_other_scope(db, scope_hash(config, cutoffs)));

    PromptWriter writer(db, now, summary);
    LinkHistory links(db, now);
    for (const auto& project : config.projects) {
        TRY(links.note(project.path));  // a tracked folder is looked at, even where no session is in it
    }
    const auto read =
        read_session_files({db, writer, links, now, std::move(cutoffs), random_uuid(), summary}, config.codex_home);
    TRY(writer.flush());  // what was read before a failure is kept
    TRY(read);
    TRY(links.finish());

    TRY(apply_keyword_exclusions(db, config.excluded_keywords, now));
    return mark_private_sessions(db);  // an excluded text may have been typed again in a new session
}

/// Earlier versions stored some lines twice: a prompt with a picture, and one whose folder had moved.
/// The latter meet again when their files are read again.
Result<void> fold_doubled_prompts(Connection& db, Time now) {
    TRY(fold_stored_second_copies(db, now));
    return forget_cursors(db);
}

/// The paths that the last version's scans found sessions' folders at, where that was the path as written.
Result<void> note_ways_that_led_nowhere(Connection& db) {
    TRY_ASSIGN(const auto last_scan, meta_get(db, meta_key::last_scan));
    const auto seen = last_scan ? parse_rfc3339(*last_scan) : std::nullopt;
    if (!seen) {
        return {};  // it never scanned
    }
    std::vector<std::string> paths;
    TRY_ASSIGN(const auto files, files_by_session(db));
    for (const auto& [session, file] : files) {
        TRY_ASSIGN(const auto cursor, load_cursor(db, file));
        if (cursor && cursor->context.cwd.starts_with('/') &&
            (cursor->context.written.empty() || cursor->context.written == cursor->context.cwd)) {
            paths.push_back(cursor->context.cwd);
        }
    }
    return note_paths_found_leading_nowhere(db, paths, absl::ToUnixMillis(*seen));
}

}  // namespace

Result<ScanSummary> scan_codex(Connection& db, const AppConfig& config, Time now) {
    ScanSummary summary;
    TRY(migrate_once(db, "link_targets_v1", take_moves_as_known));
    TRY(migrate_once(db, "link_targets_v2", [](Connection& same) -> Result<void> {
        TRY_ASSIGN(const bool left_out, take_histories_to_their_links(same));
        return left_out ? forget_cursors(same) : Result<void>();
    }));
    TRY(migrate_once(db, "link_targets_v3", [](Connection& same) -> Result<void> {
        TRY_ASSIGN(const bool left_out, key_link_histories_by_place(same));
        TRY(note_ways_that_led_nowhere(same));  // from the cursors, which must be read first
        return left_out ? forget_cursors(same) : Result<void>();
    }));
    TRY(note_paths_of_stored_prompts(db));
    TRY(part_folders_that_are_there(db));
    TRY(save_collection_windows(db, config, now));
    TRY_ASSIGN(summary.sanitized, reclean_stored_prompts(db, now));
    TRY(migrate_once(db, "one_row_per_line_v1", [now](Connection& same) { return fold_doubled_prompts(same, now); }));
    TRY(migrate_once(db, "one_row_per_line_v2",
                     [now](Connection& same) { return fold_lines_stored_twice(same, now); }));
    if (has_enabled_rule(config)) {
        TRY(collect_prompts(db, config, now, summary));
    } else {
        TRY(forget_cursors(db));  // what is pruned below must be read again if its rule comes back
    }
    TRY(prune_store(db, config, now));
    TRY(meta_set(db, meta_key::last_scan, now_rfc3339(now)));
    return summary;
}

}  // namespace copperleaf
