// Removing a key from Plasma's configuration file: the edit made here where
// the session has no kwriteconfig, checked against the real kwriteconfig5
// on the same files, and the tool found on PATH and called with the file's
// groups.
#include "platform/linux/desktop/kde/KConfigKeys.h"

#include "session/AtomicFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace ondrala::linux_desktop {
namespace {

namespace fs = std::filesystem;

// One element for each bracketed part of the group's header, so together they stand for
// [Containments][2][Wallpaper][org.kde.image][General].
const std::vector<std::string> wallpaper{"Containments", "2", "Wallpaper", "org.kde.image",
                                         "General"};

// Built around near misses for removing Image: the same key in the shorter group [Containments][2]
// and in the group of container 3, and ImageDefault, which only begins with the name. Image[de] is
// the localised form of the key and has to go with it.
const std::string appletsrc = "[ActionPlugins][0]\n"
                              "RightButton;NoModifier=org.kde.contextmenu\n"
                              "\n"
                              "[Containments][2]\n"
                              "Image=not this one\n"
                              "wallpaperplugin=org.kde.image\n"
                              "\n"
                              "[Containments][2][Wallpaper][org.kde.image][General]\n"
                              "Color=16,32,48\n"
                              "FillMode=0\n"
                              "Image=file:///home/ana/.local/share/Ondrala/backdrop.png\n"
                              "ImageDefault=kept\n"
                              "Image[de]=file:///localised.png\n"
                              "\n"
                              "[Containments][3][Wallpaper][org.kde.image][General]\n"
                              "Image=file:///other-screen.png\n";

// Replaces PATH for one scope, which decides the tools that can be found there. The destructor
// puts the old value back even when an ASSERT leaves the test early.
class PathGuard {
  public:
    // The old value is copied in the initialiser, before the body overwrites the variable that
    // getenv's pointer refers to.
    explicit PathGuard(const std::string& path) : saved_(std::getenv("PATH")) {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathGuard() {
        if (saved_)
            setenv("PATH", saved_->c_str(), 1);
        else
            unsetenv("PATH");
    }

  private:
    std::optional<std::string> saved_;
};

class KConfigKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests running at the same time apart. Clearing the
        // directory first covers one left by an earlier process with the same id.
        dir = fs::temp_directory_path() /
              ("kconfig-keys-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path file = dir / name;
        // The stream closes at the end of this statement, so the text is on disk when the caller
        // gets the path.
        std::ofstream(file) << text;
        return file;
    }
    fs::path dir;
};

TEST(KConfigKeyEdit, RemovesEveryFormOfTheKeyInItsGroupOnly) {
    struct Case {
        const char* what;
        std::vector<std::string> groups;
        std::string key;
        std::string expected;
    };
    // In the first case two lines go, Image= and Image[de]=, and the blank line after the group
    // stays. In the other two nothing matches, and the text has to come back unchanged to the
    // byte.
    const Case cases[] = {
        {"the key with its localised form, in its group only",
         wallpaper,
         "Image",
         "[ActionPlugins][0]\nRightButton;NoModifier=org.kde.contextmenu\n\n"
         "[Containments][2]\nImage=not this one\nwallpaperplugin=org.kde.image\n\n"
         "[Containments][2][Wallpaper][org.kde.image][General]\n"
         "Color=16,32,48\nFillMode=0\nImageDefault=kept\n\n"
         "[Containments][3][Wallpaper][org.kde.image][General]\n"
         "Image=file:///other-screen.png\n"},
        {"a key absent from the group", wallpaper, "SlidePaths", appletsrc},
        {"a group that is not there",
         {"Containments", "9", "Wallpaper", "org.kde.image", "General"},
         "Image",
         appletsrc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(withoutKConfigKey(appletsrc, c.groups, c.key), c.expected);
    }
    // A group's last line without a newline, spaces around the "=".
    EXPECT_EQ(withoutKConfigKey("[A][B]\nKeep=1\n FillMode = 2", {"A", "B"}, "FillMode"),
              "[A][B]\nKeep=1\n");
}

// Where neither tool is installed the file is edited here, to the same
// result as the real tool's on the same file, keeping its permissions.
TEST_F(KConfigKeysTest, WithoutAToolTheEditMatchesKwriteconfig) {
    const fs::path ours = write("ours-appletsrc", appletsrc);
    const fs::path theirs = write("theirs-appletsrc", appletsrc);
    ::chmod(ours.c_str(), 0600);
    {
        // PATH holds only the test's directory, which has no tool in it yet, so the edit has to be
        // made in process whatever the machine has installed.
        PathGuard noTools(dir.string());
        ASSERT_EQ(kwriteconfigTool(), std::nullopt);
        ASSERT_TRUE(removeKConfigKey(ours, wallpaper, "FillMode"));
        ASSERT_TRUE(removeKConfigKey(ours, wallpaper, "Color"));
    }
    // Our own edit has been made by now, but its result is checked only below, so without
    // kwriteconfig5 this test ends as skipped.
    if (!fs::exists("/usr/bin/kwriteconfig5"))
        GTEST_SKIP() << "kwriteconfig5 is not installed to compare with";
    PathGuard onlyKf5(dir.string());
    // A link in the test's directory offers kwriteconfig5 alone. With /usr/bin on PATH, an
    // installed kwriteconfig6 would be chosen instead.
    fs::create_symlink("/usr/bin/kwriteconfig5", dir / "kwriteconfig5");
    ASSERT_EQ(kwriteconfigTool(), (dir / "kwriteconfig5").string());
    ASSERT_TRUE(removeKConfigKey(theirs, wallpaper, "FillMode"));
    ASSERT_TRUE(removeKConfigKey(theirs, wallpaper, "Color"));

    EXPECT_EQ(readWholeFile(ours), readWholeFile(theirs));
    // The mask leaves just the read, write and execute bits. The file was set to 0600 above, so an
    // edit that replaced it with default permissions would show here.
    EXPECT_EQ(fs::status(ours).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(dir / "ours-appletsrc.lock")) << "the lock is given back";
}

TEST_F(KConfigKeysTest, WithoutAToolAMissingFileHasNothingToRemove) {
    PathGuard noTools(dir.string());
    // A missing file counts as success, as the key is already gone, and it must not be created on
    // the way.
    EXPECT_TRUE(removeKConfigKey(dir / "absent-appletsrc", wallpaper, "Image"));
    EXPECT_FALSE(fs::exists(dir / "absent-appletsrc"));
}

// Plasma 6 ships kwriteconfig6 only; where both are there the newer goes
// first. The tool gets the file and every group as words of their own.
TEST_F(KConfigKeysTest, TheSessionsToolIsFoundAndGivenTheGroups) {
    const fs::path log = dir / "calls";
    const std::string recorder = "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" >> " + log.string() +
                                 "\necho >> " + log.string() + "\n";
    for (const char* name : {"kwriteconfig5", "kwriteconfig6"}) {
        write(name, recorder);
        ::chmod((dir / name).c_str(), 0755);
    }
    PathGuard tools(dir.string());
    ASSERT_EQ(kwriteconfigTool(), (dir / "kwriteconfig6").string());
    const fs::path file = dir / "plasma-org.kde.plasma.desktop-appletsrc";
    ASSERT_TRUE(removeKConfigKey(file, wallpaper, "Image"));
    EXPECT_EQ(readWholeFile(log), (dir / "kwriteconfig6").string() + "|--file|" + file.string() +
                                      "|--group|Containments|--group|2|--group|Wallpaper|"
                                      "--group|org.kde.image|--group|General|--key|Image|--"
                                      "delete|\n");

    fs::remove(dir / "kwriteconfig6");
    // Rewriting the file keeps the executable permission set above. With kwriteconfig6 removed the
    // older tool is used, and its exit status 3 has to reach the message, which gives the tool's
    // name without its directory.
    write("kwriteconfig5", "#!/bin/sh\nexit 3\n");
    EXPECT_EQ(removeKConfigKey(file, wallpaper, "Image").description(),
              "kwriteconfig5 could not remove Image (exit status 3).");
}

} // namespace
} // namespace ondrala::linux_desktop
