// The input is calls as the page could make them, one to a line: a command, a space, its arguments.
// They run against a fresh copy of a small archive, whose prompts have the ids "p1", "p2" and so on.

#include "desktop/commands.hpp"

#include "base/text.hpp"
#include "desktop/storage.hpp"
#include "platform/linux/package_installer.hpp"
#include "scanner/scanner.hpp"
#include "service/settings.hpp"
#include "store/config_storage.hpp"
#include "store/database.hpp"
#include "support/fake_platform.hpp"
#include "support/temporary_folder.hpp"
#include "target.hpp"

namespace copperleaf::fuzz {
namespace {

// Lies in the configuration and in the credential store, so that `check_call` can search what a
// call shows for it.
constexpr auto token = "secret-7f3a9c";

// The first and third messages have the same text, and the second holds an escaped zero byte.
constexpr auto session = R"({"type":"session_meta","payload":{"id":"s1","cwd":"/shop","source":"cli"}}
{"timestamp":"2025-01-01T00:00:01Z","type":"event_msg","payload":{"type":"user_message","message":"修复登录"}}
{"timestamp":"2025-01-01T00:00:02Z","type":"event_msg","payload":{"type":"user_message","message":"a\u0000b"}}
{"timestamp":"2025-01-01T00:00:03Z","type":"event_msg","payload":{"type":"user_message","message":"修复登录"}}
)";

Time fixed_time() {
    return parse_rfc3339("2025-01-02T00:00:00Z").value();
}

/// Returns the path of its database. The folder is also the default Codex folder from then on.
fs::path make_archive(const fs::path& folder) {
    // The session has to lie in the folder before `scan_codex` runs below, or the scan would add
    // no prompts.
    test::write_file(folder / "sessions/rollout-s1.jsonl", session);
    ::setenv("CODEX_HOME", folder.c_str(), 1);

    auto config = default_config();
    config.projects = {{.path = "/shop", .name = "shop", .enabled = true, .lookback_hours = std::nullopt}};
    config.collector_token = token;
    test::MemoryCredentialStore credentials;
    auto path = prepare_storage(folder / "data", fixed_time()).value();
    auto db = open_database(path).value();
    REQUIRE(write_config(db, credentials, config));
    REQUIRE(scan_codex(db, config, fixed_time()).value().added > 0);
    // Ids built from row numbers are known beforehand, so an input can name a prompt: row 2
    // becomes "p2".
    REQUIRE(db.execute("UPDATE prompts SET id='p'||rowid"));
    return path;
}

// Opens nothing, and ends the run when a call asks for an address that is neither http nor https.
struct CheckingOpener : Opener {
    Result<void> open(const Url& address) override {
        REQUIRE(address.scheme == "https" || address.scheme == "http");
        return {};
    }
};

void check_call(const Backend& backend, std::string_view command, const json::value& arguments) {
    // Taken before the call, since it serves twice: to see whether the token was already in the
    // settings, and whether a failed call changed them.
    const auto settings = get_config_blocking(backend.service).value();
    std::vector<Result<json::value>> answers;
    // A list rather than a single value, so that a call answering twice is noticed as well as one
    // that never answers. The handler writes to this local by reference, so the pool must be idle
    // before the list is read.
    invoke_handler(backend, command, arguments, [&answers](auto answer) { answers.push_back(std::move(answer)); });
    backend.pool.wait_until_idle();
    REQUIRE(answers.size() == 1 && !backend.service.busy());

    const auto& answer = answers.front();
    const auto shown = answer ? json::serialize(*answer) : answer.error().message;
    REQUIRE(is_valid_utf8(shown) && shown != "后台任务意外结束");
    // The token may appear in an answer only if the caller supplied it in the command or its
    // arguments, or if the settings from before the call already show it.
    const auto given = json::serialize(json::array{command, arguments, to_json(settings)});
    REQUIRE(shown.find(token) == std::string::npos || given.find(token) != std::string::npos);

    // What was saved can be loaded, and a call that failed saved nothing.
    const auto settings_after = get_config_blocking(backend.service).value();
    REQUIRE(answer || settings_after == settings);
}

}  // namespace

void check(std::string_view input) {
    // Built once for the process, as preparing and scanning an archive for each input would be
    // slow.
    static const test::TemporaryFolder folder;
    static const auto archive = make_archive(folder.path());
    const auto copy = folder / "copy.sqlite";
    // Overwriting undoes what the previous input changed. This has to come before the service is
    // given the copy.
    fs::copy_file(archive, copy, fs::copy_options::overwrite_existing);

    test::MemoryCredentialStore credentials;
    REQUIRE(credentials.write(token));
    Service service(copy, credentials, fixed_time);
    test::MemoryLoginItem login_item;
    CheckingOpener opener;
    PackageInstaller installer({});
    // Outlives the locals that its tasks may use, which is why `check_call` waits for it to be
    // idle before returning.
    static ThreadPool pool;
    Updates updates(service, pool, installer, "", [] {});
    const Backend backend{
        .service = service, .updates = updates, .pool = pool, .login_item = login_item, .opener = opener};

    for (const auto line : split(input, '\n')) {
        // Without a space, `find` gives `npos`, and the whole line is the command with empty
        // arguments. The arguments otherwise keep their leading space. Calls of one input share
        // the service, so later ones meet what earlier ones saved.
        const auto command = line.substr(0, line.find(' '));
        if (const auto arguments = parse_json(line.substr(command.size())); arguments && is_valid_utf8(command)) {
            check_call(backend, command, *arguments);
        }
    }
}

}  // namespace copperleaf::fuzz
