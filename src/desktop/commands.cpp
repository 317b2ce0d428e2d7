#include "desktop/commands.hpp"

#include <algorithm>
#include <array>

#include "desktop/command_results.hpp"
#include "service/scan.hpp"
#include "service/settings.hpp"
#include "service/upload.hpp"

namespace copperleaf {
namespace {

using Answer = Result<json::value>;

struct Call : Backend {
    std::string_view command;
    json::value arguments;

    template <class T>
    Result<T> argument(std::string_view key) const {
        T value{};
        if (const auto read = read_members(arguments, {required_member(key, value)}); !read) {
            return fail("invalid argument `{}` for command `{}`: {}", key, command, read.error().message);
        }
        return value;
    }
};

template <class T>
Answer answer(const Result<T>& result) {
    return result.map([](const T& value) { return to_json(value); });
}

Answer answer(const Result<void>& result) {
    return result.map([] { return json::value(); });
}

Answer run_save_config(const Call& call) {
    TRY_ASSIGN(auto config, call.argument<AppConfig>("config"));
    return answer(save_config_blocking(call.service, call.login_item, std::move(config)));
}

Answer scan_prompts_blocking(const Call& call) {
    return answer(scan_exclusive(call.service));
}

Answer run_list_prompts(const Call& call) {
    TRY_ASSIGN(auto query, call.argument<PromptQuery>("query"));
    return answer(list_prompts(call.service, std::move(query)));
}

Answer run_prompt_detail(const Call& call) {
    TRY_ASSIGN(const auto id, call.argument<std::string>("id"));
    return answer(prompt_detail(call.service, id));
}

Answer run_prompt_detail_page(const Call& call) {
    TRY_ASSIGN(const auto id, call.argument<std::string>("id"));
    TRY_ASSIGN(const auto page, call.argument<std::uint64_t>("page"));
    return answer(prompt_detail_page(call.service, id, page));
}

Answer run_set_excluded(const Call& call) {
    TRY_ASSIGN(const auto ids, call.argument<std::vector<std::string>>("ids"));
    TRY_ASSIGN(const bool excluded, call.argument<bool>("excluded"));
    return answer(set_excluded(call.service, ids, excluded));
}

Answer run_open_document(const Call& call) {
    return answer(open_document(call.service, call.opener));
}

Answer run_open_withdrawal(const Call& call) {
    TRY_ASSIGN(const auto id, call.argument<std::string>("id"));
    return answer(open_withdrawal(call.service, call.opener, id));
}

Answer run_check_update(const Call& call) {
    return answer(call.updates.check_for_update(UpdateTrigger::user));
}

Answer run_update_status(const Call& call) {
    return to_json(call.updates.refresh_update_status());
}

Answer run_install_update(const Call& call) {
    if (call.updates.refresh_update_status().state == UpdateState::available) {
        return answer(call.updates.start_update_download(UpdateTrigger::user));
    }
    return answer(call.updates.start_update_install(UpdateTrigger::user));
}

Answer run_set_auto_install_updates(const Call& call) {
    TRY_ASSIGN(const bool enabled, call.argument<bool>("enabled"));
    return answer(set_auto_install_updates(call.service, enabled));
}

/// For an operation that takes the service and nothing else.
template <auto Operation>
Answer run(const Call& call) {
    return answer(Operation(call.service));
}

enum class Runs { on_pool, in_turn };

struct Command {
    std::string_view name;
    Answer (*body)(const Call&);
    Runs runs = Runs::on_pool;
};

constexpr auto commands = std::to_array<Command>({
    {"get_config", run<get_config_blocking>},
    {"save_config", run_save_config},
    {"discover_projects", run<discover_projects_blocking>},
    {"discover_conversations", run<discover_conversations_blocking>},
    {"scan_prompts", scan_prompts_blocking},
    {"list_prompts", run_list_prompts},
    {"prompt_detail", run_prompt_detail},
    {"prompt_detail_page", run_prompt_detail_page},
    {"set_excluded", run_set_excluded},
    {"runtime_status", run<runtime_status>},
    {"upload_history", run<upload_history>},
    {"upload_now", run<upload_exclusive>},
    {"check_server", run<check_server>},
    {"open_document", run_open_document},
    {"open_withdrawal", run_open_withdrawal},
    {"check_update", run_check_update, Runs::in_turn},
    {"update_status", run_update_status, Runs::in_turn},
    {"install_update", run_install_update, Runs::in_turn},
    {"set_auto_install_updates", run_set_auto_install_updates},
});

/// Our own failures are values. A library may still throw, and the page must get its answer.
Answer execute(const Command& command, const Call& call) {
    try {
        return command.body(call);
    } catch (const std::exception&) {
        return fail("后台任务意外结束");
    }
}

}  // namespace

void invoke_handler(const Backend& backend, std::string_view command, json::value arguments, Responder respond) {
    const auto* found = std::ranges::find(commands, command, &Command::name);
    if (found == commands.end()) {
        respond(fail("command `{}` not found", command));
        return;
    }
    auto task = [found, call = Call{backend, found->name, std::move(arguments)},
                 respond = std::move(respond)]() mutable { respond(execute(*found, call)); };
    if (found->runs == Runs::in_turn) {
        backend.updates.run_in_turn(std::move(task));
    } else {
        backend.pool.spawn(std::move(task));
    }
}

}  // namespace copperleaf
