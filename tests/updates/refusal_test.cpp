#include "support/unprivileged.hpp"
#include "updates/update_fixture.hpp"

namespace copperleaf::test {
namespace {

struct Refusal {
    const char* kind;
    const char* message;
    // Only the case without a package for this platform ends in another state.
    const char* state = "failed";
};

constexpr Refusal no_policy{"policy", "无法读取服务端版本策略，请检查网络和服务端地址后重试"};
constexpr Refusal network{"network", "无法完整获取更新，请检查网络后重新检查版本"};
constexpr Refusal foreign_address{"policy", "更新下载地址不属于当前 HTTPS 服务端，已停止"};
constexpr Refusal bad_signature{"signature", "更新包签名校验失败，已停止；当前应用和采集记录保持原样"};
constexpr Refusal not_installed{"install", "更新未安装成功；当前应用和本机数据已保留，请重新检查版本"};

class RefusedUpdate : public UpdateFixture {
protected:
    // Gives every test a recorded prompt that a refused update could lose; expect_refused looks
    // for it at the end.
    RefusedUpdate() {
        type({"a kept prompt"});
        must(call("scan_prompts"));
    }

    /// Goes as far as the user can get, and expects that to end in the refusal.
    void expect_refusal(const Refusal& expected) {
        // Some refusals already come from the check and others only from the installation, so a
        // case needn't say which. Installing without an offer would make must fail.
        if (settled_after("check_update")["can_install"] == true) {
            must(call("install_update"));
        }
        expect_refused(expected);
    }

    // Waits for all jobs first, because a command can succeed while the job it started is still to
    // fail. A refused update can't be installed again straight away: can_install has to be false.
    void expect_refused(const Refusal& expected) {
        auto last = settled();
        EXPECT_EQ(last["state"], expected.state);
        EXPECT_EQ(last["error_kind"], expected.kind);
        EXPECT_EQ(last["message"], expected.message);
        EXPECT_EQ(last["can_install"], false);
        expect_nothing_changed();
        EXPECT_EQ(listed(), Texts{"a kept prompt"});
    }
};

TEST_F(RefusedUpdate, APackageThatTheKeyDidNotSignAsThisVersion) {
    auto flipped = package;
    flipped[flipped.size() / 2] ^= 1;
    const auto old_package = pack("an old program with a known flaw");
    struct Case {
        const char* name;
        std::string bytes;
        std::string signature;
    };
    // The feed offers 9000.0.0 in every case. The old package has a genuine signature for 0.8.0,
    // so only the version in its trusted comment gives it away, and editing that comment to
    // 9000.0.0 breaks the signature over it.
    const std::vector<Case> cases{
        {"a flipped byte", flipped, signer.sign(package)},
        {"another key", package, Signer().sign(package)},
        {"another version", package, signer.sign(package, {.trusted_comment = "version:9000.0.1"})},
        {"no version", package, signer.sign(package, {.trusted_comment = "timestamp:1772698150"})},
        {"an old package as new", old_package, signer.sign(old_package, {.trusted_comment = "version:0.8.0"})},
        {"an edited comment", old_package,
         signer.sign(old_package, {.trusted_comment = "version:0.8.0", .edit = "3s/0.8.0/9000.0.0/"})},
        {"not base64", package, "?"},
        {"no signature", package, ""},
    };
    for (const auto& [name, bytes, signature] : cases) {
        SCOPED_TRACE(name);
        publish(bytes, signature);
        expect_refusal(bad_signature);
    }
}

TEST_F(RefusedUpdate, APackageElsewhereIsNotEvenFetched) {
    StandInServer other;
    // Another server, the same server without TLS, and a path whose %2e%2e decodes to "..". The
    // package is properly signed each time, so the address alone must cause the refusal.
    for (const auto& address :
         {other.url() + "downloads/updates/new.tar.gz", server.url(Endpoint::http) + "downloads/updates/new.tar.gz",
          server.url() + "downloads/updates/%2e%2e/new.tar.gz"}) {
        SCOPED_TRACE(address);
        publish(package, signer.sign(package), address);
        expect_refusal(foreign_address);
    }
    EXPECT_THAT(other.requests(), testing::IsEmpty());
    EXPECT_THAT(server.requests("downloads/"), testing::IsEmpty());
}

TEST_F(RefusedUpdate, AServerThatMisbehaves) {
    constexpr std::size_t mebibyte = 1 << 20;
    server.add_package("moved.tar.gz", package);
    // The target exists and holds the good package, so a client that followed the redirect would
    // succeed. The package case faults only names starting with "new", which leaves this target
    // reachable.
    const Fault redirect{.status = 302, .headers = {{"Location", server.url() + "downloads/updates/moved.tar.gz"}}};
    struct Case {
        const char* name;
        const char* route;
        Fault fault;
        Refusal expected;
    };
    // The two large feeds mark the limit: 1048576 spaces are read and then rejected as invalid
    // JSON, while one more byte counts as a failed transfer. The minimum of 9000.0.1 lies just
    // above the 9000.0.0 on offer.
    const std::vector<Case> cases{
        {"no policy", "api/client-policy", {.status = 404}, no_policy},
        {"a release below the minimum",
         "api/client-policy",
         {.body = R"({"minimum_version":"9000.0.1"})"},
         {"policy", "服务端更新包低于要求的最低版本，请联系管理员后重试"}},
        {"no feed", "api/updates/", {.status = 404}, network},
        {"a redirected feed", "api/updates/", redirect, network},
        {"a cut feed", "api/updates/", {.delivery = Delivery::cut}, network},
        {"an oversized feed", "api/updates/", {.body = std::string(mebibyte + 1, ' ')}, network},
        {"a feed of the largest size that is no JSON",
         "api/updates/",
         {.body = std::string(mebibyte, ' ')},
         {"policy", "更新信息无效，请稍后重试或联系服务端管理员"}},
        {"other platforms only",
         "api/updates/",
         {.body = R"({"version":"9000.0.0","platforms":{}})"},
         {"unsupported", "服务端暂未提供当前平台的应用内更新", "unsupported"}},
        {"a redirected package", "downloads/updates/new", redirect, network},
        {"a cut package", "downloads/", {.delivery = Delivery::cut}, network},
        {"a dropped package", "downloads/", {.delivery = Delivery::dropped}, network},
    };
    for (const auto& [name, route, fault, expected] : cases) {
        SCOPED_TRACE(name);
        server.misbehave(route, fault);
        expect_refusal(expected);
        server.behave();
    }
    EXPECT_THAT(server.requests("downloads/updates/moved"), testing::IsEmpty());
}

TEST_F(RefusedUpdate, AServerThatCannotProveWhoItIs) {
    // Saving the new address and checking must add nothing to this count: plain HTTP is refused up
    // front, and a failed certificate check ends the connection before a request is sent.
    const auto requests_before = server.requests().size();
    const std::vector<std::pair<Endpoint, Refusal>> cases{
        {Endpoint::http, {"policy", "软件更新需要 HTTPS 服务端地址；本机扫描和预览仍可使用"}},
        {Endpoint::untrusted, no_policy},
        {Endpoint::wrong_host, no_policy},
    };
    for (const auto& [endpoint, expected] : cases) {
        config.server_url = server.url(endpoint);
        save_and_sync();
        expect_refusal(expected);
    }
    EXPECT_EQ(server.requests().size(), requests_before);
}

TEST_F(RefusedUpdate, AStagedFileThatWasChanged) {
    download();
    // The replacement is a well-formed package that would install, so the refusal shows that the
    // staged bytes are checked again after the download.
    write_file(staging / names_in(staging).at(0), pack("another program"));
    must(call("install_update"));
    expect_refused(not_installed);
}

TEST_F(RefusedUpdate, NowhereToStage) {
    fs::remove(staging);
    settled_after("check_update");
    settled_after("install_update");
    // Listing a missing folder throws, so it has to exist again before expect_refused looks into
    // it.
    fs::create_directory(staging);
    expect_refused({"install", "无法暂存更新包，当前软件和本机数据保持原样"});
}

TEST_F(RefusedUpdate, ASignedArchiveWithALinkInPlaceOfTheProgram) {
    // The signature is valid here, so the refusal has to come from the installer's own look at the
    // archive.
    const auto hostile = pack("", "ln -sf /bin/sh copperleaf; tar -cz copperleaf");
    publish(hostile, signer.sign(hostile));
    expect_refusal(not_installed);
}

TEST_F(RefusedUpdate, AProgramThatCannotStartIsFetchedOnlyOnceADay) {
    const auto unloadable = pack("#!/no/such/shell");
    publish(unloadable, signer.sign(unloadable));
    server.set_policy("0.0.0", "9000.0.0");
    must(call("set_auto_install_updates", {{"enabled", true}}));
    for (const std::size_t day : {1U, 2U, 3U}) {
        for (int tick = 0; tick < 3; ++tick) {
            settled_after_daily_check();
        }
        expect_refused(not_installed);
        // The count runs from the start of the test: three checks a day add one download, giving
        // 1, 2 and 3 after nine checks.
        EXPECT_EQ(server.requests("downloads/").size(), day);
        advance(absl::Hours(24));
        if (day == 2) {
            relaunch();  // the installation never got as far as a restart, so one by hand holds nothing back
        }
    }
}

TEST_F(RefusedUpdate, AReadOnlyDestination) {
    std::optional<Unprivileged> on_installing_thread;
    // Root ignores permission bits, so privileges are dropped for the installation. Both callbacks
    // run on the installing thread, and the optional keeps the object alive between them.
    installer.before = [&] { on_installing_thread.emplace(); };
    installer.after = [&] { on_installing_thread.reset(); };
    // Without write permission on the folder no entry can be created or renamed in it, even though
    // the program file itself is untouched.
    fs::permissions(program.parent_path(), static_cast<fs::perms>(0555));
    expect_refusal(not_installed);
    // Restored so that the temporary folder can be emptied when the fixture goes away.
    fs::permissions(program.parent_path(), fs::perms::owner_all);
}

}  // namespace
}  // namespace copperleaf::test
