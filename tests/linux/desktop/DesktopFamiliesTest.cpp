#include "platform/linux/desktop/common/DesktopFamilies.h"
#include "platform/linux/desktop/common/LinuxDesktop.h"

#include "session/SpawnToolRunner.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace ondrala::linux_desktop {
namespace {

struct SessionCase {
    const char* xdgCurrentDesktop;
    DesktopFamily expected;
};

TEST(DesktopFamilies, TheFirstNameAFamilyClaimsDecides) {
    const SessionCase cases[] = {{"XFCE", DesktopFamily::Xfce},
                                 {"xfce", DesktopFamily::Xfce},
                                 {"GNOME", DesktopFamily::Gnome},
                                 {"ubuntu:GNOME", DesktopFamily::Gnome},
                                 {"Budgie:GNOME", DesktopFamily::Gnome},
                                 {"Pantheon", DesktopFamily::Gnome},
                                 {"GNOME-Classic:GNOME", DesktopFamily::Gnome},
                                 {"X-Cinnamon", DesktopFamily::Cinnamon},
                                 {"MATE", DesktopFamily::Mate},
                                 // An unknown first name does not hide a known one after it.
                                 {"Custom:XFCE", DesktopFamily::Xfce},
                                 {"KDE", DesktopFamily::Kde},
                                 {"LXQt", DesktopFamily::Other},
                                 {"sway", DesktopFamily::Other},
                                 {"", DesktopFamily::Other},
                                 {":", DesktopFamily::Other},
                                 // A name that merely contains a known one is not it.
                                 {"XFCE4-fork", DesktopFamily::Other},
                                 {"notgnome", DesktopFamily::Other}};
    for (const SessionCase& c : cases)
        EXPECT_EQ(descriptorFor(c.xdgCurrentDesktop).family, c.expected)
            << "XDG_CURRENT_DESKTOP=" << c.xdgCurrentDesktop;
}

TEST(DesktopFamilies, EachSessionNameBelongsToOneFamilyAndTheLastTakesTheRest) {
    const auto& families = desktopFamilies();
    ASSERT_FALSE(families.empty());
    EXPECT_EQ(families.back().family, DesktopFamily::Other);
    EXPECT_TRUE(families.back().sessionNames.empty());
    for (const auto& family : families) {
        for (const std::string_view name : family.sessionNames) {
            EXPECT_EQ(descriptorFor(name).family, family.family) << name;
            EXPECT_EQ(std::string(name).find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                      std::string::npos)
                << "names are matched in lower case: " << name;
        }
    }
}

struct IconCase {
    const char* session;
    std::optional<SettingChange> hidden;
    // Whether the family reads its panel's colours from its theme (see
    // PanelThemeTest); the others leave them to the toolkit.
    bool readsPanelTheme;
};

// The families whose start needs no running desktop (XFCE's is tried on the
// virtual desktop, in the GUI tests).
TEST(DesktopFamilies, IconSettingPerFamily) {
    const IconCase cases[] = {
        // nemo-desktop's own layout switch, not show-desktop-icons (which only
        // starts or stops it with the session).
        {"X-Cinnamon",
         SettingChange{{"gsettings", "org.nemo.desktop", "desktop-layout"}, "false::false"}, true},
        {"MATE", SettingChange{{"gsettings", "org.mate.background", "show-desktop-icons"}, false},
         true},
        {"GNOME", std::nullopt, false},
        {"LXQt", std::nullopt, false},
    };
    for (const IconCase& c : cases) {
        const DesktopFamilyDescriptor& family = descriptorFor(c.session);
        const DesktopFamilyServices services =
            family.start({std::nullopt, nullptr, ":0", c.session, nullptr});
        const auto& icons = services.capabilities.icons;
        EXPECT_FALSE(std::holds_alternative<IconsByCommands>(icons)) << c.session;
        const auto* setting = std::get_if<IconsBySetting>(&icons);
        EXPECT_EQ(setting != nullptr, c.hidden.has_value()) << c.session;
        if (setting && c.hidden) {
            EXPECT_EQ(setting->hidden, *c.hidden) << c.session;
            EXPECT_EQ(setting->shownByDefault, SettingValue(true)) << c.session;
            EXPECT_FALSE(setting->upkeep) << c.session;
        }
        if (!c.readsPanelTheme) {
            EXPECT_FALSE(services.panelDarkMode) << c.session;
        }
        ASSERT_TRUE(services.pictures) << c.session;
        EXPECT_EQ(family.streamingApp.nameFragment, "OBS");
    }
}

// A desktop whose pictures cannot be changed says so, in words for the user,
// and going live is told the same when it tries.
TEST(DesktopFamilies, WherePicturesCannotBeChangedTheUserIsTold) {
    const DesktopFamilyServices other =
        descriptorFor("LXQt").start({std::nullopt, nullptr, "", "LXQt", nullptr});
    ASSERT_EQ(other.notices.size(), 1u);
    EXPECT_EQ(other.notices[0], "Ondrala doesn't know how to change the desktop picture on this "
                                "desktop (LXQt). Going live leaves the picture as it is.");
    EXPECT_EQ(other.pictures->whyPicturesStay(),
              "Ondrala can't change the desktop picture on LXQt: the picture stays as it is while "
              "live.");
    const Screen screen{"DP-1", std::nullopt, "DP-1"};
    EXPECT_FALSE(other.pictures->setDesktopImage(screen, "/a.png", std::nullopt));
}

TEST(DesktopFamilies, OpensTheStreamingAppByItsDesktopEntryPath) {
    testing::TempDir dir;
    const auto first = dir.path() / "first";
    const auto second = dir.path() / "second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    std::ofstream(second / "com.obsproject.Studio.desktop") << "[Desktop Entry]\nName=OBS Studio\n";

    EXPECT_EQ(openStreamingAppCommand(obsStudio(), {first, second}),
              (ToolCommand{"/usr/bin/gio",
                           {"launch", (second / "com.obsproject.Studio.desktop").string()},
                           ToolOutput::Discarded}));
    // Without OBS the launch fails, as it should, rather than starting anything else.
    const ToolCommand without = openStreamingAppCommand(obsStudio(), {first});
    EXPECT_EQ(without.tool, "/usr/bin/gio");
    EXPECT_FALSE(std::filesystem::path(without.arguments.at(1)).is_absolute());
}

// OBS writes its whole log to its standard output; opened by Ondrala through
// `gio launch`, none of it may land in Ondrala's.
TEST(DesktopFamilies, TheOpenedStreamingAppWritesNothingIntoOurOutput) {
    testing::TempDir dir;
    const auto applications = dir.path() / "applications";
    std::filesystem::create_directories(applications);
    const auto ran = [&](const char* run) { return dir.path() / run; };
    const auto writeEntry = [&](const char* run) {
        std::ofstream(applications / "com.obsproject.Studio.desktop")
            << "[Desktop Entry]\nType=Application\nName=OBS Studio\n"
            << "Exec=/bin/sh -c \"echo obs-log-line; echo obs-error-line >&2; echo ran > "
            << ran(run).string() << "\"\n";
    };
    // The application runs on after gio has returned; what it writes comes
    // before its mark.
    const auto launch = [&](const char* run, ToolOutput output, std::string& out,
                            std::string& err) {
        writeEntry(run);
        ToolCommand open = openStreamingAppCommand(obsStudio(), {applications});
        ASSERT_EQ(open.tool, "/usr/bin/gio");
        open.output = output;
        SpawnToolRunner runner;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const Result<int> status = runner.run(open.tool, open.arguments, open.output);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(ran(run)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool finished = std::filesystem::exists(ran(run));
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(status.valueOr(-1), 0) << status.description();
        ASSERT_TRUE(finished);
    };
    std::string out, err;
    // Without the change, gio's streams, and so the application's, are ours.
    launch("shared", ToolOutput::Shared, out, err);
    EXPECT_NE(out.find("obs-log-line"), std::string::npos) << out;
    EXPECT_NE(err.find("obs-error-line"), std::string::npos) << err;
    // As the program opens it.
    EXPECT_EQ(openStreamingAppCommand(obsStudio(), {applications}).output, ToolOutput::Discarded);
    launch("discarded", ToolOutput::Discarded, out, err);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.find("obs-error-line"), std::string::npos) << err;
}

} // namespace
} // namespace ondrala::linux_desktop
