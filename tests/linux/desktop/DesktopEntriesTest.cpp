/*
 * Checks how windows get application names from desktop entry files, and where those files are
 * looked for. The fixture writes a user and a system directory and reads them in that order, so an
 * id found in both comes from the user's. The last test needs no files: it changes the process's
 * environment, compares the directory list that results, and puts the variables back.
 */
#include "platform/linux/desktop/common/DesktopEntries.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace ondrala::linux_desktop {
namespace {

void writeEntry(const std::filesystem::path& file, const std::string& body) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << body;
}

class DesktopEntriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only the plain Name of the [Desktop Entry] group may count; Name[de] and the action
        // group's Name are there to be passed over.
        writeEntry(user / "com.obsproject.Studio.desktop",
                   "[Desktop Entry]\nName=OBS Studio\nName[de]=OBS Studio DE\nExec=obs\n"
                   "StartupWMClass=obs\n\n[Desktop Action X]\nName=Not this\n");
        // The spaces around the equals sign must not end up in the name, which the lookup expects
        // as "My Terminal".
        writeEntry(user / "org.gnome.Terminal.desktop",
                   "[Desktop Entry]\nName = My Terminal\nExec=gnome-terminal\n");
        writeEntry(system / "org.gnome.Terminal.desktop",
                   "[Desktop Entry]\nName=System Terminal\n");
        writeEntry(system / "kde4" / "kate.desktop", "[Desktop Entry]\nName=Kate\n");
        writeEntry(system / "noname.desktop", "[Desktop Entry]\nExec=x\n");
        writeEntry(system / "xterm.desktop", "[Desktop Entry]\nName=XTerm\n");
        entries = readDesktopEntries({user, system});
    }
    // Declared before the two paths: members are initialised in this order, and both are built
    // from dir.path().
    testing::TempDir dir;
    std::filesystem::path user = dir.path() / "home/applications";
    std::filesystem::path system = dir.path() / "usr/applications";
    std::vector<DesktopEntry> entries;
};

struct Lookup {
    const char* instance;
    const char* className;
    std::optional<std::string> name;
};

TEST_F(DesktopEntriesTest, NamesWindowsByStartupWmClassThenById) {
    // The empty pair must find nothing, although only one entry here has a StartupWMClass: a
    // missing value is no match for an empty class.
    const Lookup cases[] = {
        {"obs", "obs", "OBS Studio"},                                   // StartupWMClass
        {"Navigator", "obs", "OBS Studio"},                             // class alone
        {"xterm", "XTerm", "XTerm"},                                    // desktop id, case ignored
        {"gnome-terminal-server", "org.gnome.Terminal", "My Terminal"}, // first id wins
        {"kde4-kate", "Kate", "Kate"}, // a subdirectory joins the id
        {"xlogo", "XLogo", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Lookup& c : cases) {
        EXPECT_EQ(nameForWindowClass(entries, c.instance, c.className), c.name)
            << c.instance << "/" << c.className;
    }
}

TEST_F(DesktopEntriesTest, SubdirectoryEntriesGetAJoinedId) {
    // The file is kde4/kate.desktop below the system directory: the slash becomes a dash and the
    // suffix goes.
    bool found = false;
    for (const auto& entry : entries)
        found = found || entry.id == "kde4-kate";
    EXPECT_TRUE(found);
}

TEST_F(DesktopEntriesTest, FindsAFileInTheFirstDirectoryThatHasIt) {
    EXPECT_EQ(findDesktopFile({user, system}, "org.gnome.Terminal.desktop"),
              user / "org.gnome.Terminal.desktop");
    EXPECT_EQ(findDesktopFile({user, system}, "xterm.desktop"), system / "xterm.desktop");
    EXPECT_EQ(findDesktopFile({user, system}, "missing.desktop"), std::nullopt);
}

TEST(ApplicationDirectoriesTest, FollowsTheXdgVariables) {
    const char* saved[] = {std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"),
                           std::getenv("HOME")};
    // A later setenv or unsetenv may invalidate what getenv returned, so the texts are copied
    // first; after that, saved only tells whether a variable was set.
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "",
                                saved[2] ? saved[2] : ""};
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(
        applicationDirectories(),
        (std::vector<std::filesystem::path>{
            "/home/u/.local/share/applications", "/usr/local/share/applications",
            "/usr/share/applications", "/home/u/.local/share/flatpak/exports/share/applications",
            "/var/lib/flatpak/exports/share/applications"}));
    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::setenv("XDG_DATA_DIRS", "/a::/b", 1);
    // The empty element in /a::/b adds no directory, and the user's Flatpak directory follows
    // XDG_DATA_HOME to /data.
    EXPECT_EQ(applicationDirectories(),
              (std::vector<std::filesystem::path>{"/data/applications", "/a/applications",
                                                  "/b/applications",
                                                  "/data/flatpak/exports/share/applications",
                                                  "/var/lib/flatpak/exports/share/applications"}));
    // As Flatpak's login script sets it: each directory once, where it says.
    ::setenv("XDG_DATA_DIRS",
             "/data/flatpak/exports/share:/var/lib/flatpak/exports/share:/usr/share", 1);
    // XDG_DATA_DIRS already lists both Flatpak directories, so they keep their places before
    // /usr/share and aren't added again at the end.
    EXPECT_EQ(applicationDirectories(),
              (std::vector<std::filesystem::path>{
                  "/data/applications", "/data/flatpak/exports/share/applications",
                  "/var/lib/flatpak/exports/share/applications", "/usr/share/applications"}));
    const char* names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"};
    for (int i = 0; i < 3; ++i) {
        // A variable that was unset is removed again, not left as an empty string. The checks
        // above are EXPECTs, so a mismatch doesn't skip this.
        if (saved[i])
            ::setenv(names[i], keep[i].c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}

} // namespace
} // namespace ondrala::linux_desktop
