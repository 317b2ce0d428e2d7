#pragma once

#include <future>
#include <optional>

#include "desktop/commands.hpp"
#include "support/archive_fixture.hpp"

namespace copperleaf::test {

/// The whole back end, called as the page calls it. A test that wants to install something gives
/// `updates` an installer of its own.
class CommandFixture : public SyncFixture, private Installer {
protected:
    std::future<Result<json::value>> start(std::string_view command, json::value arguments = json::object()) {
        std::promise<Result<json::value>> answer;
        auto answered = answer.get_future();
        invoke_handler({service, *updates, pool, login_item, opener}, command, std::move(arguments),
                       [promise = std::move(answer)](auto result) mutable { promise.set_value(std::move(result)); });
        return answered;
    }

    Result<json::value> call(std::string_view command, const json::object& arguments = {}) {
        return start(command, arguments).get();
    }

    MemoryLoginItem login_item;
    FakeOpener opener;
    ThreadPool pool;
    std::optional<Updates> updates{std::in_place, service, pool, static_cast<Installer&>(*this), "", [] {}};

private:
    Result<void> install(std::string_view /*package*/) override { return fail("nothing is to be installed"); }
    void remove_leftovers() override {}
};

}  // namespace copperleaf::test
