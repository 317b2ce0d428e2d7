// The real back end with pipes in place of the window, for the browser tests, the crash tests and
// the benchmarks. It keeps its data in COPPERLEAF_DATA_DIR, and starts no schedule and no update check.
//
//   in, one call to a line:     {"id":1,"command":"list_prompts","args":{"query":{}}}
//   out, in any order:          {"id":1,"result":…}  or  {"id":1,"error":"text"}
//   out, for the browser:       {"opened":"address"}
//   out, after an update:       {"restart":true}, whereupon it exits with 0
//
// At the end of its input it finishes the calls under way and exits with 0.
//
//   --token TEXT          what the credential store, which is in memory, holds at the start
//   --update-key FILE     a minisign public key, in place of the built-in one
//   --install-path FILE   the program that an update replaces; without it, installing fails

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <span>

#include <malloc.h>

#include "base/environment.hpp"
#include "desktop/commands.hpp"
#include "desktop/storage.hpp"
#include "platform/linux/package_installer.hpp"
#include "support/fake_platform.hpp"
#include "support/temporary_folder.hpp"

namespace copperleaf::test {
namespace {

using Options = std::map<std::string, std::string>;

void print_line(const json::object& line) {
    static std::mutex mutex;
    const std::scoped_lock lock(mutex);
    std::cout << json::serialize(line) << std::endl;
}

class PrintingOpener : public Opener {
public:
    Result<void> open(const Url& address) override {
        print_line({{"opened", address.text()}});
        return {};
    }
};

Result<Options> read_options(std::span<char*> arguments) {
    Options options{{"--token", ""}, {"--update-key", ""}, {"--install-path", ""}};
    for (; !arguments.empty(); arguments = arguments.subspan(2)) {
        if (arguments.size() < 2 || !options.contains(arguments[0])) {
            return fail("unknown option, or one without its value: {}", arguments[0]);
        }
        options[arguments[0]] = arguments[1];
    }
    return options;
}

Result<std::string> read_update_key(const std::string& file) {
    return file.empty() ? std::string(product::update_public_key) : read_file(file);
}

void restart() {
    print_line({{"restart", true}});
    std::_Exit(0);
}

void print_answer(const json::value& id, const Result<json::value>& answer) {
    if (answer) {
        print_line({{"id", id}, {"result", *answer}});
    } else {
        print_line({{"id", id}, {"error", answer.error().message}});
    }
}

void start_call(const Backend& backend, std::string_view line) {
    const json::value no_id;
    const json::value no_arguments = json::object();
    const auto* id = &no_id;
    const auto* arguments = &no_arguments;
    std::string command;

    const auto call = parse_json(line);
    const auto read = call.and_then([&](const json::value& value) {
        return read_members(value, {optional_member("id", id), required_member("command", command),
                                    optional_member("args", arguments)});
    });
    if (read) {
        invoke_handler(backend, command, *arguments, std::bind_front(print_answer, *id));
    } else {
        print_answer(*id, Failure(read.error()));
    }
}

Result<void> serve(std::span<char*> arguments) {
    TRY_ASSIGN(const auto options, read_options(arguments));
    const auto data_folder = environment_variable("COPPERLEAF_DATA_DIR");
    if (!data_folder) {
        return fail("COPPERLEAF_DATA_DIR is not set");
    }
    TRY_ASSIGN(const auto update_key, read_update_key(options.at("--update-key")));
    MemoryCredentialStore credentials;
    if (const auto& token = options.at("--token"); !token.empty()) {
        TRY(credentials.write(token));
    }
    TRY_ASSIGN(const auto db_path, prepare_storage(*data_folder, system_time()));

    Service service(db_path, credentials, system_time);
    // As the program's first schedule pass does, which takes over a token that an earlier version stored.
    ignore_failure(service.try_begin_busy().and_then(std::bind_front(&Service::open_store_with_token, &service)));
    MemoryLoginItem login_item;
    PrintingOpener opener;
    PackageInstaller installer(options.at("--install-path"));
    ThreadPool pool;
    Updates updates(service, pool, installer, update_key, restart);
    const Backend backend{
        .service = service, .updates = updates, .pool = pool, .login_item = login_item, .opener = opener};
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty()) {
            start_call(backend, line);
        }
    }
    pool.wait_until_idle();
    return {};
}

}  // namespace
}  // namespace copperleaf::test

int main(int argc, char** argv) {
    // As in the program itself, or the benchmarks would measure another allocator.
    std::signal(SIGPIPE, SIG_IGN);
    ::mallopt(M_ARENA_MAX, 1);

    std::cin.tie(nullptr);  // or reading would flush the output while another thread writes to it
    const auto served = copperleaf::test::serve(std::span(argv, static_cast<std::size_t>(argc)).subspan(1));
    if (!served) {
        std::cerr << served.error().message << '\n';
    }
    return served ? 0 : 1;
}
