#include "platform/linux/package_installer.hpp"
#include "updates/release_tools.hpp"

namespace copperleaf::test {
namespace {

using testing::UnorderedElementsAre;

class Installing : public testing::Test {
protected:
    Installing() { write_file(program, "old"); }

    void expect_only_the_program(std::string_view content) const {
        EXPECT_EQ(must(read_file(program)), content);
        EXPECT_THAT(names_in(folder.path()), UnorderedElementsAre("bin", "bin/renamed-by-the-user"));
    }

    TemporaryFolder folder;
    fs::path program = folder / "bin/renamed-by-the-user";
    PackageInstaller installer{program};
};

TEST_F(Installing, ReplacesTheProgramWithoutDisturbingTheRunningOne) {
    const auto running = must(File::open_for_reading(program));
    must(installer.install(pack("new", "chmod 6777 copperleaf; tar -cz .")));

    expect_only_the_program("new");
    EXPECT_EQ(fs::status(program).permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(must(running.read_all()), "old");
}

TEST_F(Installing, WritesNoOtherEntryAnywhere) {
    const auto commands =
        fmt::format("touch beside above absolute 说明; ln -s .. link; "
                    "tar -czP --format=pax --transform='s,^above,../above,;s,^absolute,{}/absolute,' *",
                    folder.path().string());
    must(installer.install(pack("new", commands)));
    expect_only_the_program("new");
}

TEST_F(Installing, RefusesAnArchiveWithoutExactlyOneWholeProgram) {
    for (const auto* commands : {
             "mv copperleaf other; tar -cz other",
             "mkdir inner; mv copperleaf inner; tar -cz inner",
             "tar -czP --transform='s,^,../,' copperleaf",
             "mv copperleaf other; ln -s other copperleaf; tar -cz other copperleaf",
             "ln copperleaf other; tar -cz other copperleaf",
             "rm copperleaf; mkdir copperleaf; tar -cz copperleaf",
             "rm copperleaf; mkfifo copperleaf; tar -cz copperleaf",
             ": >copperleaf; tar -cz copperleaf",
             "tar -cf all copperleaf; ln -sf /bin/sh copperleaf; tar -rf all copperleaf; gzip <all",
             "head -c 300000 /dev/urandom >copperleaf; tar -czf all copperleaf; head -c 200000 all",
             "cat copperleaf",
             "true",
         }) {
        SCOPED_TRACE(commands);
        EXPECT_NE(error_of(installer.install(pack("new", commands))), no_error);
        expect_only_the_program("old");
    }
}

}  // namespace
}  // namespace copperleaf::test
