#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/linux/package_installer.hpp"
#include "support/command_fixture.hpp"
#include "updates/release_tools.hpp"

namespace copperleaf::test {

/// Makes a new folder the system's temporary folder while the object lives.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const fs::path& folder) {
        fs::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
    TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;
    ~TemporaryFolderOverride() { ::setenv("TMPDIR", previous_.c_str(), 1); }

private:
    fs::path previous_ = fs::temp_directory_path();
};

/// The real installer, with a way to act on its thread just before and after it does.
struct ObservedInstaller : Installer {
    explicit ObservedInstaller(const fs::path& program) : real(program) {}

    Result<void> install(std::string_view package) override {
        before();
        auto installed = real.install(package);
        after();
        return installed;
    }

    void remove_leftovers() override { real.remove_leftovers(); }

    PackageInstaller real;
    std::function<void()> before = [] {};
    std::function<void()> after = [] {};
};

/// An installed program whose server offers a signed version 9000.0.0. Automatic installation is off, and
/// no sync is waiting.
class UpdateFixture : public CommandFixture {
protected:
    static constexpr auto old_program = "the old program";
    static constexpr auto new_program = "the new program";

    UpdateFixture() {
        write_file(program, old_program);
        relaunch();
        config.auto_install_updates = false;
        save_and_sync();
        publish(package, signer.sign(package));
    }

    ~UpdateFixture() override { updates.reset(); }  // its jobs use the members below

    void save_and_sync() {
        save();
        service.take_sync_request();
    }

    void publish(const std::string& bytes, const std::string& signature, const std::string& address = {},
                 std::string_view version = "9000.0.0") {
        const json::object entry{{"url", address.empty() ? server.url() + "downloads/updates/new.tar.gz" : address},
                                 {"signature", signature}};
        const auto target = fmt::format("{}-{}", product::update_os, product::update_arch);
        server.add_package("new.tar.gz", bytes);
        server.set_feed({{"version", version}, {"notes", "更快了"}, {"platforms", json::object{{target, entry}}}});
    }

    json::object status() { return must(call("update_status")).as_object(); }

    /// The status once every job has ended.
    json::object settled() {
        pool.wait_until_idle();
        return status();
    }

    json::object settled_after(std::string_view command) {
        must(call(command));
        return settled();
    }

    json::object settled_after_daily_check() {
        must(updates->daily_update_check());
        return settled();
    }

    /// Leaves the update `downloaded`, with nobody asking for its installation.
    void download() {
        settled_after("check_update");
        must(updates->start_update_download(UpdateTrigger::automatic));
        ASSERT_EQ(settled()["state"], "downloaded");
    }

    /// What starting the program does to the update state.
    void relaunch() {
        updates.emplace(service, pool, installer, signer.public_key(), [this] {
            EXPECT_THAT(names_in(staging), testing::IsEmpty()) << "a real restart runs no destructor";
            ++restarts;
        });
    }

    void expect_nothing_changed() {
        EXPECT_EQ(must(read_file(program)), old_program);
        EXPECT_THAT(names_in(program.parent_path()), testing::ElementsAre("copperleaf"));
        EXPECT_THAT(names_in(staging), testing::IsEmpty());
        EXPECT_EQ(restarts, 0);
        EXPECT_FALSE(service.busy());
    }

    Signer signer;
    std::string package = pack(new_program);
    fs::path program = folder / "bin/copperleaf";
    fs::path staging = folder / "staging";
    TemporaryFolderOverride staging_override{staging};
    ObservedInstaller installer{program};
    std::atomic<int> restarts = 0;
};

}  // namespace copperleaf::test
