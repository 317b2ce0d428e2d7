#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "service/prompts.hpp"
#include "service/service.hpp"
#include "support/codex_home.hpp"
#include "support/fake_platform.hpp"
#include "support/results.hpp"
#include "support/stand_in_server.hpp"
#include "support/temporary_folder.hpp"

namespace copperleaf::test {

using Texts = std::vector<std::string>;

constexpr Lookback all_history = std::nullopt;
constexpr auto busy_message = "正在扫描、上传或安装更新，请稍后重试";

/// An empty archive and an empty Codex folder, with a clock that stands still until it is moved.
/// `config` tracks `shop` over all history, but nothing is saved until `save`.
class ArchiveFixture : public testing::Test {
protected:
    static constexpr auto shop = "/no/such/shop";
    static constexpr auto notes = "/no/such/notes";

    ArchiveFixture();

    Time now() const;
    Time ago(absl::Duration duration) const { return now() - duration; }
    void advance(absl::Duration duration);

    /// Saves `config` as the settings dialog would.
    void save();

    /// Adds prompts to a session of `project`, a second apart and later than any typed before, but in the past.
    void type(const Texts& texts, std::string_view session_id = "s1", std::string_view project = shop);

    /// The previews of the first page of tracked prompts, oldest first.
    Texts listed(std::string_view status = {});

    /// The oldest stored prompt with this text.
    std::string id_of(std::string_view content);
    void exclude(std::string_view content, bool excluded = true);

    /// The rows of a query, each with "|" between its columns.
    Texts rows(std::string_view columns, std::string_view from);

    /// Makes the database refuse a kind of write, such as "INSERT ON runs".
    void refuse(std::string_view write);

    TemporaryFolder folder;
    CodexHome codex{folder / "codex"};
    MemoryCredentialStore credentials;
    Service service{folder / "data/copperleaf.sqlite", credentials, [this] { return now(); }};
    Connection db;
    AppConfig config;

private:
    std::atomic<std::int64_t> now_ms_ = 1'772'698'150'000;  // 2026-03-05T08:09:10Z
    std::int64_t typed_ = 0;
};

/// An archive whose saved configuration has the address and token of a stand-in server.
class SyncFixture : public ArchiveFixture {
protected:
    SyncFixture();

    /// One member of each prompt that the server holds, in order of arrival.
    Texts on_server(std::string_view member = "content") const;

    StandInServer server;
};

}  // namespace copperleaf::test
