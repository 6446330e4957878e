/*
 * Checks the table that linuxDesktopToolTable builds from a desktop family, a shared health object
 * and a list of directories. The tests compare the commands in the table as data and run none of
 * them. Cinnamon and MATE get gsettings commands for their icons, while Xfce gets callbacks in the
 * table instead, and GNOME and the other desktops get neither. The directories matter only to the
 * command that opens OBS, so the icon tests pass an empty list.
 */
#include "platform/linux/desktop/DesktopTools.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ondrala::linux_desktop {
namespace {

struct IconCase {
    DesktopFamily family;
    std::vector<ToolCommand> hide;
    std::vector<ToolCommand> show;
};

TEST(DesktopToolsTest, IconCommandsPerDesktop) {
    const IconCase cases[] = {
        {DesktopFamily::Xfce, {}, {}}, // in process, below
        {DesktopFamily::Cinnamon,
         {{"/usr/bin/gsettings", {"set", "org.nemo.desktop", "show-desktop-icons", "false"}}},
         {{"/usr/bin/gsettings", {"set", "org.nemo.desktop", "show-desktop-icons", "true"}}}},
        {DesktopFamily::Mate,
         {{"/usr/bin/gsettings", {"set", "org.mate.background", "show-desktop-icons", "false"}}},
         {{"/usr/bin/gsettings", {"set", "org.mate.background", "show-desktop-icons", "true"}}}},
        {DesktopFamily::Gnome, {}, {}},
        {DesktopFamily::Other, {}, {}},
    };
    for (const IconCase& c : cases) {
        const DesktopToolTable table = linuxDesktopToolTable(c.family, nullptr, {});
        EXPECT_EQ(table.hideIcons, c.hide) << displayName(c.family);
        EXPECT_EQ(table.showIcons, c.show) << displayName(c.family);
        EXPECT_EQ(table.streamingAppNameFragment, "OBS");
    }
}

TEST(DesktopToolsTest, OnlyXfceSetsItsIconsInProcessAndLooksAfterItsDesktopProcess) {
    // The same health object goes to every family, so the callbacks missing below come from the
    // family and not from a missing object.
    auto health = std::make_shared<XfdesktopHealth>(":none");
    const DesktopToolTable xfce = linuxDesktopToolTable(DesktopFamily::Xfce, health, {});
    EXPECT_TRUE(xfce.setIconsInProcess);
    EXPECT_TRUE(xfce.afterIconsChanged);
    for (DesktopFamily other : {DesktopFamily::Mate, DesktopFamily::Cinnamon, DesktopFamily::Gnome,
                                DesktopFamily::Other}) {
        const DesktopToolTable table = linuxDesktopToolTable(other, health, {});
        EXPECT_FALSE(table.setIconsInProcess) << displayName(other);
        EXPECT_FALSE(table.afterIconsChanged) << displayName(other);
    }
}

TEST(DesktopToolsTest, OpensObsByItsDesktopEntryPath) {
    testing::TempDir dir;
    const auto first = dir.path() / "first";
    const auto second = dir.path() / "second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    // The entry exists in the second directory only, so the lookup has to go on past a directory
    // without it.
    std::ofstream(second / "com.obsproject.Studio.desktop") << "[Desktop Entry]\nName=OBS Studio\n";

    const DesktopToolTable table =
        linuxDesktopToolTable(DesktopFamily::Xfce, nullptr, {first, second});
    EXPECT_EQ(table.openStreamingApp,
              (ToolCommand{"/usr/bin/gio",
                           {"launch", (second / "com.obsproject.Studio.desktop").string()}}));

    // Without OBS the launch fails, as it should, rather than starting anything else.
    const DesktopToolTable without = linuxDesktopToolTable(DesktopFamily::Xfce, nullptr, {first});
    // The word after "launch" is checked for being relative: an absolute path would mean that an
    // entry was reported in a directory that has none.
    EXPECT_EQ(without.openStreamingApp.tool, "/usr/bin/gio");
    EXPECT_FALSE(std::filesystem::path(without.openStreamingApp.arguments.at(1)).is_absolute());
}

} // namespace
} // namespace ondrala::linux_desktop
