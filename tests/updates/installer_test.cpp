/*
 * Installs packages made by real tar and cc runs into a temporary folder and checks what is on
 * disk afterwards. The installing tests hand PackageInstaller the bytes of an archive, then
 * compare the program and the recursive list of names, so a stray entry fails them as surely as
 * wrong content. The executable tests build a program and its library in a second folder, where
 * shell commands alter something before packing.
 */
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/linux/package_installer.hpp"
#include "updates/release_tools.hpp"

namespace copperleaf::test {
namespace {

using testing::UnorderedElementsAre;

class Installing : public testing::Test {
protected:
    Installing() { write_file(program, "old"); }

    // The listing starts one level above bin, so an entry that climbs out of the program's own
    // folder shows up too.
    void expect_only_the_program(std::string_view content) const {
        EXPECT_TRUE(must(read_file(program)) == content);
        EXPECT_THAT(names_in(folder.path()), UnorderedElementsAre("bin", "bin/renamed-by-the-user"));
    }

    TemporaryFolder folder;
    // Named differently from the archive's copperleaf entry, so the new program must go to the
    // path given here, not to the name in the package.
    fs::path program = folder / "bin/renamed-by-the-user";
    PackageInstaller installer{program};
};

TEST_F(Installing, ReplacesTheProgramWithoutDisturbingTheRunningOne) {
    // Opened before the installation and read after it: this descriptor still yields "old" only if
    // the new program arrives as a separate file instead of overwriting this one.
    const auto running = must(File::open_for_reading(program));
    // Packing "." stores the name as ./copperleaf, which must still count as the program. The
    // archive's mode 6777 must not survive; 0755 is expected below.
    must(installer.install(pack("new", "chmod 6777 copperleaf; tar -cz .")));

    expect_only_the_program("new");
    EXPECT_EQ(fs::status(program).permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(must(running.read_all()), "old");
}

TEST_F(Installing, WritesNoOtherEntryAnywhere) {
    // The transforms turn "above" into ../above and "absolute" into a full path inside the test
    // folder, and -P keeps tar from stripping either. The archive still holds one proper program,
    // so it installs, but its other entries must leave no trace.
    const auto commands =
        fmt::format("touch beside above absolute 说明; ln -s .. link; "
                    "tar -czP --format=pax --transform='s,^above,../above,;s,^absolute,{}/absolute,' *",
                    folder.path().string());
    must(installer.install(pack("new", commands)));
    expect_only_the_program("new");
}

TEST_F(Installing, RefusesAnArchiveWithoutExactlyOneWholeProgram) {
    // When "other" is packed first, copperleaf becomes a link entry without content of its own.
    // The archive named "all" is gzipped last because tar can't append to a compressed one; it
    // holds copperleaf twice, as a file and then as a link. Random bytes don't compress, so 200000
    // bytes of output surely cut the 300000-byte program short.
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

TEST_F(Installing, RemovesOnlyTheNewProgramsThatInstallationsCutShortLeft) {
    const auto beside = [this](std::string_view name) { return program.parent_path() / name; };
    write_file(beside(".copperleaf-update-Ab12Cd"), "cut short");
    write_file(beside(".copperleaf-update-000000"), "cut short");
    // A leftover's name is the prefix plus exactly six letters or digits. These miss it by prefix,
    // length, character or suffix, except the last, which is spared for being the installer's own
    // program.
    const std::vector<std::string> kept{
        ".tmpAb12Cd",  // the name that other programs give their temporary files
        "copperleaf-update-Ab12Cd",
        ".copperleaf-update-Ab12C",
        ".copperleaf-update-Ab12Cd3",
        ".copperleaf-update-Ab-2Cd",
        ".copperleaf-update-Ab12Cd.saved",
        ".copperleaf-update-Named1",  // a program that the user has given a name of that form
    };
    for (const auto& name : kept) {
        write_file(beside(name), "the user's");
    }
    write_file(folder / "the user's", "the user's");
    fs::create_symlink(folder / "the user's", beside(".copperleaf-update-linked"));
    // A plain open of a pipe for reading waits for a writer, so a cleanup that opened it that way
    // would hang here.
    ASSERT_EQ(::mkfifo(beside(".copperleaf-update-Piped1").c_str(), 0600), 0);
    // As an installation holds it while it writes the new program.
    write_file(beside(".copperleaf-update-InUse1"), "being written");
    const auto in_use = must(File::open_for_reading(beside(".copperleaf-update-InUse1")));
    // The lock belongs to this open file, so it also holds against another open in the same
    // process, and it lasts until in_use is closed.
    ASSERT_EQ(::flock(in_use.descriptor(), LOCK_EX | LOCK_NB), 0);

    PackageInstaller(beside(".copperleaf-update-Named1")).remove_leftovers();
    auto expected = kept;
    for (const auto* also : {"renamed-by-the-user", ".copperleaf-update-InUse1", ".copperleaf-update-linked",
                             ".copperleaf-update-Piped1"}) {
        expected.emplace_back(also);
    }
    EXPECT_THAT(names_in(program.parent_path()), testing::UnorderedElementsAreArray(expected));
    EXPECT_EQ(must(read_file(folder / "the user's")), "the user's");
}

/// A program that needs `f`, in the version `V2`, from a library. Running it would leave a file beside it.
class InstallingExecutables : public Installing {
protected:
    InstallingExecutables() {
        // If the program ran, its .ran file would land in bin and fail expect_only_the_program.
        write_file(workshop / "main.c", fmt::format(R"(#include <stdio.h>
                                  int f(void);
                                  int main(void) {{ fopen("{}.ran", "w"); return f(); }})",
                                                    program.string()));
        write_file(workshop / "f.c", "int f(void) { return 0; }");
        write_file(workshop / "g.c", "int g(void) { return 0; }");
        write_file(workshop / "caller.c", "int absent(void); int f(void) { return absent(); }");
    }

    /// Makes the working program the installed one, and returns the error of installing what `commands` make of it.
    std::string install_after(std::string_view commands) {
        // library takes a source, a symbol version and an optional linker flag; program passes its
        // arguments to cc; poke overwrites bytes at an offset without truncating. The last line
        // rebuilds everything on each call, so damage from one case doesn't reach the next.
        constexpr auto tools = R"(
            library() { echo "$2 { global: *; };" >versions; cc -shared -fPIC $1 $3 -Wl,--version-script=versions -o libf.so; }
            program() { cc main.c -L. -lf -Wl,-rpath,"$PWD" "$@" -o copperleaf; }
            poke() { printf "$2" | dd of=copperleaf bs=1 seek=$1 conv=notrunc status=none; }
            library f.c V2; program; cp copperleaf working)";
        const auto package = run_in(workshop.path(), fmt::format("{}; {}; tar -cz copperleaf", tools, commands));
        write_file(program, made("working"));
        return error_of(installer.install(package));
    }

    std::string made(std::string_view name) const { return must(read_file(workshop / name)); }

    TemporaryFolder workshop;
};

TEST_F(InstallingExecutables, AcceptsWhatTheSystemCanLoadWithoutRunningIt) {
    // With lazy binding the missing function matters only once f is called, so this library still
    // loads. The script exits with 1, which goes unnoticed because nothing runs it.
    for (const auto* commands : {
             "program -no-pie",
             "cc -static main.c f.c -o copperleaf",
             "library caller.c V2 -Wl,-z,lazy",  // a flaw of the system's, which doesn't keep programs from starting
             "printf '#! /bin/sh -e\\nexit 1' >copperleaf",
         }) {
        SCOPED_TRACE(commands);
        EXPECT_EQ(install_after(commands), no_error);
        expect_only_the_program(made("copperleaf"));
    }
}

TEST_F(InstallingExecutables, RefusesWhatTheSystemCannotLoad) {
    // The undefined f is refused even with lazy binding, since the program itself needs it, and
    // "absent" is refused once -z now demands it at load time. Of the two cut files, 30 bytes end
    // inside the 64-byte ELF header and 5000 bytes end after it.
    const std::pair<const char*, const char*> cases[] = {
        {"rm libf.so", "libf.so => not found"},
        {"library f.c V1", "version `V2' not found"},
        {"library g.c V2", "undefined symbol: f"},
        {"program -Wl,-z,lazy; library g.c V2", "undefined symbol: f"},
        {"library caller.c V2 -Wl,-z,now", "undefined symbol: absent"},
        {"echo damaged >libf.so", "libf.so"},
        {"program -Wl,--dynamic-linker=/no/such/loader", "another loader"},
        {"program -Wl,--dynamic-linker=/bin/true", "another loader"},
        {"poke 18 '\\002'", "another processor"},
        {"cc -static main.c f.c -o copperleaf; poke 18 '\\002'", "another processor"},
        {"poke 4 '\\001'", "another processor"},
        {"head -c 5000 working >copperleaf", "cut short"},
        {"head -c 30 working >copperleaf", "cut short"},
        {"cp libf.so copperleaf", "not an executable"},
        {"cc -c main.c -o copperleaf", "not an executable"},
        {"echo text >copperleaf", "not an executable"},
        {"echo '#!/no/such/shell' >copperleaf", "interpreter"},
    };
    for (const auto& [commands, reason] : cases) {
        SCOPED_TRACE(commands);
        EXPECT_THAT(install_after(commands), testing::HasSubstr(reason));
        expect_only_the_program(made("working"));
    }
}

}  // namespace
}  // namespace copperleaf::test
