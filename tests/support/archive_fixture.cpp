#include "support/archive_fixture.hpp"

#include "base/text.hpp"
#include "service/settings.hpp"
#include "store/database.hpp"

namespace copperleaf::test {

ArchiveFixture::ArchiveFixture() : db(must(open_database(service.db_path()))), config(default_config()) {
    config.codex_home = codex.path();
    config.projects = {{shop, "Shop", true, all_history}};
}

Time ArchiveFixture::now() const {
    return absl::FromUnixMillis(now_ms_);
}

void ArchiveFixture::advance(absl::Duration duration) {
    now_ms_ += absl::ToInt64Milliseconds(duration);
}

void ArchiveFixture::save() {
    must(update_config(service, config));
}

void ArchiveFixture::type(const Texts& texts, std::string_view session_id, std::string_view project) {
    if (!fs::exists(codex.session_path(session_id))) {
        codex.write_session(session_id, project, {}, {{"title", fmt::format("title of {}", session_id)}});
    }
    for (const auto& text : texts) {
        codex.append(session_id, event_line(text, ago(absl::Hours(1)) + absl::Seconds(++typed_)));
    }
}

Texts ArchiveFixture::listed(std::string_view status) {
    Texts previews;
    for (const auto& item : must(list_prompts(service, {.status = std::string(status)})).items) {
        previews.insert(previews.begin(), item.preview);
    }
    return previews;
}

std::string ArchiveFixture::id_of(std::string_view content) {
    return must(db.query("SELECT id FROM prompts WHERE content=?1 ORDER BY ts_ms", content).one<std::string>());
}

void ArchiveFixture::exclude(std::string_view content, bool excluded) {
    must(set_excluded(service, Texts{id_of(content)}, excluded));
}

Texts ArchiveFixture::rows(std::string_view columns, std::string_view from) {
    std::string joined = "''";
    std::string_view separator;
    for (const auto column : split(columns, ',')) {
        joined += fmt::format("||'{}'||{}", std::exchange(separator, "|"), column);
    }
    return must(db.query(fmt::format("SELECT {} FROM {}", joined, from)).all<std::string>());
}

void ArchiveFixture::refuse(std::string_view write) {
    must(db.execute(fmt::format("CREATE TRIGGER refusal BEFORE {} BEGIN SELECT raise(ABORT,'refused'); END", write)));
}

SyncFixture::SyncFixture() {
    config.server_url = server.url();
    config.collector_token = StandInServer::token;
    save();
}

Texts SyncFixture::on_server(std::string_view member) const {
    Texts values;
    for (const auto& prompt : server.prompts()) {
        values.emplace_back(prompt.at(member).as_string());
    }
    return values;
}

}  // namespace copperleaf::test
