#include "service/titles.hpp"

#include <algorithm>
#include <functional>

#include "base/text.hpp"
#include "scanner/cleaning.hpp"
#include "scanner/opening.hpp"
#include "scanner/session_header.hpp"
#include "store/exclusions.hpp"
#include "store/project_paths.hpp"

namespace copperleaf {
namespace {

constexpr std::size_t max_judgements = 256;

// On disk, since a keyword may have excluded most of the archive.
constexpr auto reset_beginnings = R"(
    CREATE TEMP TABLE IF NOT EXISTS kept_back(project TEXT, beginning TEXT, PRIMARY KEY(project, beginning)) WITHOUT ROWID;
    DELETE FROM kept_back;)";

/// The form in which texts are compared: Codex may reflow a text that it makes a title of.
std::string words_of(std::string_view text) {
    return collapse_white_space(typed_text(text));
}

/// It may also mark where it cut one.
std::string_view without_ellipsis(std::string_view title) {
    for (const std::string_view ellipsis : {"…", "..."}) {
        if (title.ends_with(ellipsis) && title != ellipsis) {
            title.remove_suffix(ellipsis.size());
        }
    }
    return title;
}

std::string words_of_title(std::string_view title) {
    return words_of(without_ellipsis(title));
}

/// Whether the title may be only the beginning of its text, which no fingerprint can vouch for.
bool may_be_cut(std::string_view title) {
    return count_chars(title) >= max_title_chars || without_ellipsis(title).size() != title.size();
}

/// Whether a kept-back text begins with the words, or they begin with one, however short.
Result<bool> meets_kept_back_text(Connection& db, std::string_view project, std::string_view words) {
    // If any kept-back text begins with the words, the first that doesn't sort before them does.
    constexpr auto select_next =
        "SELECT beginning FROM kept_back WHERE project=?1 AND beginning>=?2 ORDER BY beginning LIMIT 1";
    TRY_ASSIGN(const auto next, db.query(select_next, project, words).first<std::string>());
    if (next && next->starts_with(words)) {
        return true;
    }
    // A text that the words begin with sorts no later than they do, nor than the last text that does,
    // so it also begins what they have in common with that one.
    constexpr auto select_last =
        "SELECT beginning FROM kept_back WHERE project=?1 AND beginning<=?2 ORDER BY beginning DESC LIMIT 1";
    while (!words.empty()) {
        TRY_ASSIGN(const auto last, db.query(select_last, project, words).first<std::string>());
        if (!last) {
            return false;
        }
        if (words.starts_with(*last)) {
            return true;
        }
        words = std::string_view(words.begin(), std::ranges::mismatch(words, *last).in1);
    }
    return false;
}

Result<std::set<std::string>> with_other_paths(Connection& db, const std::vector<std::string>& projects) {
    std::set<std::string> paths(projects.begin(), projects.end());
    for (const auto& project : projects) {
        TRY_ASSIGN(const auto others, other_paths_of(db, project));
        paths.insert(others.begin(), others.end());
    }
    return paths;
}

}  // namespace

Result<TitleGuard> TitleGuard::create(Connection& db, const AppConfig& config) {
    TitleGuard guard(db, !config.excluded_keywords.empty());
    TRY(db.execute_batch(reset_beginnings));
    if (!guard.hides_all_) {
        TRY_ASSIGN(guard.files_, files_by_session(db));
        TRY(for_each_kept_back_text(db, std::bind_front(&TitleGuard::keep_back, &guard)));
    }
    return guard;
}

Result<void> TitleGuard::hide_private_title(UploadItem& item) {
    constexpr std::size_t id_chars = 12;
    TRY_ASSIGN(const bool hidden, is_private(item));
    if (hidden) {
        item.session_title = fmt::format("对话 {}", truncate_chars(item.session_id, id_chars));
    }
    return {};
}

Result<void> TitleGuard::keep_back(std::string_view project, std::string_view content) {
    ++texts_kept_back_;
    const auto words = words_of(content);
    if (words.empty()) {
        return {};  // such as a message of pictures alone, which no title shows
    }
    return db_.execute("INSERT OR IGNORE INTO kept_back VALUES(?1,?2)", project,
                       truncate_chars(words, max_title_chars));
}

Result<bool> TitleGuard::is_private(const UploadItem& item) {
    TRY_ASSIGN(const bool held_excluded, is_keyword_session(db_, item.session_id));
    if (hides_all_ || held_excluded) {
        return true;
    }
    const auto words = words_of_title(item.session_title);
    if (words.empty()) {
        return false;
    }

    if (judgements_.size() >= max_judgements) {
        judgements_.clear();
    }
    const auto [entry, is_new] = judgements_.try_emplace({item.session_id, item.session_title});
    auto& judgement = entry->second;
    if (is_new) {
        TRY_ASSIGN(judgement.sources, find_sources(item, words));
    }
    if (!judgement.repeats && judgement.texts_kept_back != texts_kept_back_) {
        TRY_ASSIGN(judgement.repeats, repeats_kept_back_text(judgement.sources, words));
        judgement.texts_kept_back = texts_kept_back_;
    }
    return judgement.repeats;
}

Result<bool> TitleGuard::repeats_kept_back_text(const Sources& sources, std::string_view words) {
    if (sources.unknown || sources.shows_pruned_text) {
        return true;
    }
    for (const auto& project : sources.projects) {
        TRY_ASSIGN(const bool meets, meets_kept_back_text(db_, project, words));
        if (meets) {
            return true;
        }
    }
    return is_kept_back(db_, sources.opening_id, sources.fingerprints);
}

Result<TitleGuard::Sources> TitleGuard::find_sources(const UploadItem& item, std::string_view words) {
    constexpr auto select_projects = "SELECT DISTINCT project FROM prompts WHERE session_id=?1";
    TRY_ASSIGN(auto projects, db_.query(select_projects, item.session_id).all<std::string>());
    std::set<std::string> texts{item.session_title};
    Sources sources{.unknown = may_be_cut(item.session_title)};

    for (auto [file, end] = files_.equal_range(item.session_id); file != end; ++file) {
        const auto opening = read_opening_prompt(file->second, item.session_id);
        if (!opening) {
            continue;
        }
        sources.unknown = false;
        projects.push_back(opening->project);
        if (words_of(opening->content).find(words) != std::string::npos) {
            sources.opening_id = opening->id;
            texts.insert(opening->content);
        }
    }

    TRY_ASSIGN(sources.projects, with_other_paths(db_, projects));
    const auto shown = beginnings(words, words.size()).size();
    const bool cut = may_be_cut(item.session_title);
    std::set<std::string> longer;
    for (const auto& text : texts) {
        const auto typed = typed_text(text);
        for (const auto& project : sources.projects) {
            sources.fingerprints.insert({prompt_fingerprint(project, text), prompt_fingerprint(project, typed)});
            // A pruned text that the title begins with is known only by a fingerprint, which one of these
            // beginnings of what the title was taken from may have. A cut title may also show the beginning
            // of a pruned text longer than itself, which a longer beginning is.
            auto found = beginning_fingerprints(project, typed, cut ? typed.size() : shown);
            for (std::size_t index = 0; index < found.size(); ++index) {
                (index < shown ? sources.fingerprints : longer).insert(std::move(found[index]));
            }
        }
    }
    // These can be many, and what is pruned stays so for the run, so they are looked up once.
    if (!longer.empty()) {
        TRY_ASSIGN(sources.shows_pruned_text, is_kept_back(db_, {}, longer));
    }
    return sources;
}

}  // namespace copperleaf
