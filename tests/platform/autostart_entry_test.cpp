#include "platform/linux/autostart_entry.hpp"

#include <gio/gdesktopappinfo.h>
#include <sys/wait.h>

#include "platform/linux/glib.hpp"
#include "support/results.hpp"
#include "support/temporary_folder.hpp"

/// ThreadSanitizer can't see GLib's locks, and takes memory that GLib's own thread hands over for a race.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so\nrace:libgio-2.0.so\n";
}

namespace copperleaf::test {
namespace {

/// Starts the entry as GNOME does at login, and waits for the program to end.
void launch(const fs::path& entry_path) {
    const glib::Owned<GDesktopAppInfo> entry(g_desktop_app_info_new_from_filename(entry_path.c_str()));
    ASSERT_TRUE(entry) << must(read_file(entry_path));
    const GDesktopAppLaunchCallback wait = [](GDesktopAppInfo*, GPid pid, gpointer) { ::waitpid(pid, nullptr, 0); };
    ASSERT_TRUE(g_desktop_app_info_launch_uris_as_manager(entry.get(), nullptr, nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                                          nullptr, nullptr, wait, nullptr, nullptr));
}

TEST(AutostartEntry, StartsTheProgramWhateverItsPath) {
    for (const auto* name :
         {"plain", "我的 程序", R"(a"b'c`d`$HOME\n\)", "(a);b&c|d>e#*?~", "line\nExec=other\t", "100%u %%", "a=b"}) {
        SCOPED_TRACE(name);
        const TemporaryFolder folder;
        const auto program = folder / name / "copperleaf";
        write_file(program, "#!/bin/sh\nprintf '[%s]' \"$@\" >\"$0.arguments\"\n");
        must(set_permissions(program, fs::perms::owner_all));

        must(AutostartEntry(folder / "autostart", "Copperleaf", {program, "--background"}).set_registered(true));
        launch(folder / "autostart/Copperleaf.desktop");
        EXPECT_EQ(must(read_file(folder / name / "copperleaf.arguments")), "[--background]");
    }
}

TEST(AutostartEntry, ComesAndGoesAndMayBeToldTwice) {
    const TemporaryFolder folder;
    AutostartEntry entry(folder / "config/autostart", "Copperleaf", {"/bin/true"});
    for (const bool registered : {false, true, true, false, false}) {
        must(entry.set_registered(registered));
        EXPECT_EQ(must(entry.is_registered()), registered);
    }
}

TEST(AutostartEntry, ReportsWhatItCannotWrite) {
    const TemporaryFolder folder;
    write_file(folder / "file", "");
    EXPECT_FALSE(AutostartEntry(folder / "file", "Copperleaf", {"/bin/true"}).set_registered(true));

    AutostartEntry not_text(folder.path(), "Copperleaf", {"/opt/\xff/copperleaf"});
    EXPECT_EQ(error_of(not_text.set_registered(true)), "程序路径不是有效的 UTF-8 文本");
    EXPECT_FALSE(must(not_text.is_registered()));
}

}  // namespace
}  // namespace copperleaf::test
