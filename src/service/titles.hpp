#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "config/app_config.hpp"
#include "server/collector.hpp"
#include "store/sqlite.hpp"

namespace copperleaf {

/// Codex titles a session with what was typed in it, so a title may give away what the user keeps back.
/// A placeholder goes in its place
///  - if there is any keyword;
///  - if the session has ever held an excluded prompt;
///  - if it repeats an excluded or withdrawn text of the session's projects, or begins one, or begins
///    with one, however short: what the title shows of such a text is too much.
///
/// The last is judged as each prompt is sent, and knows nothing of windows. Texts that are still stored
/// are compared with the title. Of pruned ones only the fingerprints are left, which are compared with
/// those of the title and of the prompt that it was taken from, read again from the session's file,
/// and with those of their beginnings as long as the title, or longer when the title may have been cut.
class TitleGuard {
public:
    /// For one upload run. The connection's scope tables must be filled.
    static Result<TitleGuard> create(Connection& db, const AppConfig& config);

    Result<void> hide_private_title(UploadItem& item);

    /// For a text that the run learns to be withdrawn. Nothing else that a judgement rests on changes
    /// during a run, so a title is judged again only after this.
    Result<void> keep_back(std::string_view project, std::string_view content);

private:
    /// What a title may have been taken from.
    struct Sources {
        std::set<std::string> projects;
        std::set<std::string> fingerprints;
        std::string opening_id;
        bool unknown = false;            ///< it may have been cut, and no file of its session is left to say from what
        bool shows_pruned_text = false;  ///< it was cut from the beginning of a longer pruned text
    };

    struct Judgement {
        Sources sources;
        bool repeats = false;
        std::optional<std::size_t> texts_kept_back;  ///< when it was made
    };

    TitleGuard(Connection& db, bool hides_all) : db_(db), hides_all_(hides_all) {}

    Result<bool> is_private(const UploadItem& item);
    Result<Sources> find_sources(const UploadItem& item, std::string_view words);
    Result<bool> repeats_kept_back_text(const Sources& sources, std::string_view words);

    Connection& db_;
    bool hides_all_;
    std::size_t texts_kept_back_ = 0;
    std::multimap<std::string, std::string> files_;                        ///< by session id
    std::map<std::pair<std::string, std::string>, Judgement> judgements_;  ///< by session id and title
};

}  // namespace copperleaf
