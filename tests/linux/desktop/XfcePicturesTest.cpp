// XFCE pictures against the real xfconf and xfdesktop of the virtual desktop
// (two monitors, DUMMY0 and DUMMY1, 960 pixels wide each).
#include "platform/linux/desktop/xfce/XfcePictures.h"
#include "platform/linux/desktop/common/QtScreens.h"
#include "platform/linux/desktop/xfce/XfconfSettings.h"
#include "session/RestoreJournal.h"
#include "tests/linux/desktop/VirtualDesktop.h"
#include "tests/support/TempDir.h"

#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>

namespace ondrala::linux_desktop {
namespace {

using namespace testing;

const QString teal = "/usr/share/backgrounds/xfce/xfce-teal.jpg";
const QString stripes = "/usr/share/backgrounds/xfce/xfce-stripes.png";

QString base(const QString& monitor, int workspace) {
    return QString("/backdrop/screen0/monitor%1/workspace%2/").arg(monitor).arg(workspace);
}

TEST(QtScreensTest, ScreensAreKnownByTheirOutputNames) {
    const auto screens = QtScreens().screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].localizedName, "DUMMY0");
    EXPECT_EQ(screens[1].localizedName, "DUMMY1");
    for (const Screen& screen : screens) {
        EXPECT_EQ(screen.handle, screen.localizedName);
        EXPECT_FALSE(screen.displayNumber);
    }
}

class XfcePicturesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureXfdesktop();
        // The user's own desktop: a zoomed picture per monitor, one workspace
        // with a picture of its own, and no colour set on DUMMY1.
        for (int k = 0; k < 4; ++k) {
            setXfconf(base("DUMMY0", k) + "last-image", "string", teal);
            setXfconf(base("DUMMY0", k) + "image-style", "int", "5");
            setXfconf(base("DUMMY1", k) + "last-image", "string", k == 2 ? teal : stripes);
            setXfconf(base("DUMMY1", k) + "image-style", "int", "4");
            tool("/usr/bin/xfconf-query",
                 {"-c", "xfce4-desktop", "-p", base("DUMMY1", k) + "rgba1", "-r"});
        }
        ASSERT_TRUE(waitUntil([this] {
            (void)health->repairIfBroken(std::chrono::milliseconds(0));
            return rootProperty("XFDESKTOP_IMAGE_FILE_1") == stripes;
        }));
        QThread::msleep(500); // the picture is drawn a moment after the property
        before0 = pixelAt(480, 540);
        before1 = pixelAt(1440, 540);
        screens = QtScreens().screens();
    }
    void expectUsersDesktop() {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(xfconf(base("DUMMY0", k) + "last-image"), teal) << k;
            EXPECT_EQ(xfconf(base("DUMMY0", k) + "image-style"), "5") << k;
            EXPECT_EQ(xfconf(base("DUMMY1", k) + "last-image"), k == 2 ? teal : stripes) << k;
            EXPECT_EQ(xfconf(base("DUMMY1", k) + "image-style"), "4") << k;
            EXPECT_EQ(xfconf(base("DUMMY1", k) + "rgba1"), std::nullopt)
                << "a colour the user never had is removed again";
        }
    }
    // Both monitors' changes, as going live asks for them.
    std::vector<SettingChange> changes(const XfcePictures& pictures, const std::string& path,
                                       const PictureOptions& options) {
        std::vector<SettingChange> all;
        for (const Screen& screen : screens) {
            auto screenChanges = pictures.backdropChanges(screen, path, options);
            EXPECT_TRUE(screenChanges) << screenChanges.description();
            if (screenChanges)
                all.insert(all.end(), screenChanges->begin(), screenChanges->end());
        }
        return all;
    }
    bool showsTheUsersPictures() {
        return waitUntil([&] {
            // xfdesktop 4.18 can crash on quick picture changes; the program
            // looks after it, as this does.
            (void)health->repairIfBroken(std::chrono::milliseconds(0));
            return pixelAt(480, 540) == before0 && pixelAt(1440, 540) == before1;
        });
    }

    // Looks after xfdesktop as the program does (4.18 can crash on quick
    // picture changes; a crashed one is started again).
    std::shared_ptr<XfdesktopHealth> health =
        std::make_shared<XfdesktopHealth>(std::getenv("DISPLAY"));
    ondrala::testing::TempDir support;
    std::filesystem::path journalFile = support.path() / "restore-journal.json";
    XfconfSettings settings{[this] {
        (void)health->repairIfBroken(std::chrono::milliseconds(0));
        health->watchAfterChange();
    }};
    RestoreJournal journal{settings, [this] { return std::optional(journalFile); }};
    std::vector<Screen> screens;
    QColor before0, before1;
    const std::string backdrop = "/usr/share/backgrounds/xfce/xfce-verticals.png";
    const PictureOptions live{ImageScaling::AxesIndependently, true,
                              Color::srgb(0x14 / 255.0, 0x21 / 255.0, 0x3D / 255.0)};
};

TEST_F(XfcePicturesTest, GoingLiveCoversEveryMonitorAndEndingLivePutsTheUsersDesktopBack) {
    {
        XfcePictures pictures(X11Connection::open(), health);
        std::vector<std::string> saved;
        for (const Screen& screen : screens)
            saved.push_back(pictures.desktopImagePath(screen).valueOr(std::nullopt).value_or(""));
        EXPECT_EQ(saved, (std::vector<std::string>{teal.toStdString(), stripes.toStdString()}));
        ASSERT_TRUE(journal.apply(changes(pictures, backdrop, live)));
        for (const QString monitor : {"DUMMY0", "DUMMY1"}) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(xfconf(base(monitor, k) + "last-image"),
                          QString::fromStdString(backdrop));
                EXPECT_EQ(xfconf(base(monitor, k) + "image-style"), "3");
                EXPECT_EQ(xfconf(base(monitor, k) + "color-style"), "0");
            }
        }
        EXPECT_TRUE(waitUntil([] {
            return rootProperty("XFDESKTOP_IMAGE_FILE_0").endsWith("xfce-verticals.png") &&
                   rootProperty("XFDESKTOP_IMAGE_FILE_1").endsWith("xfce-verticals.png");
        }));
    }
    // A new journal, as after a crash and a restart, finds what to put back.
    XfconfSettings restartedSettings;
    RestoreJournal restarted(restartedSettings, [this] { return std::optional(journalFile); });
    ASSERT_TRUE(restarted.restore());
    expectUsersDesktop();
    EXPECT_FALSE(std::filesystem::exists(journalFile));
    EXPECT_TRUE(showsTheUsersPictures()) << "the monitors show their pictures as before";
}

// With one picture per workspace, switching workspace while live must not
// give every workspace the one shown at the start.
TEST_F(XfcePicturesTest, AWorkspaceSwitchedWhileLiveKeepsEveryWorkspacesOwnPicture) {
    // "Apply to all workspaces" off.
    setXfconf("/backdrop/single-workspace-mode", "bool", "false");
    XfcePictures pictures(X11Connection::open(), health);
    ASSERT_TRUE(journal.apply(changes(pictures, backdrop, live)));
    ASSERT_TRUE(tool("/usr/bin/wmctrl", {"-s", "2"}));
    ASSERT_TRUE(waitUntil([] { return rootProperty("_NET_CURRENT_DESKTOP").endsWith("2"); }));
    ASSERT_TRUE(journal.restore());
    expectUsersDesktop();
    EXPECT_TRUE(waitUntil([] { return rootProperty("XFDESKTOP_IMAGE_FILE_1") == teal; }))
        << "workspace 2 shows its own picture on DUMMY1";
    ASSERT_TRUE(tool("/usr/bin/wmctrl", {"-s", "0"}));
    ASSERT_TRUE(waitUntil([] { return rootProperty("_NET_CURRENT_DESKTOP").endsWith("0"); }));
    tool("/usr/bin/xfconf-query",
         {"-c", "xfce4-desktop", "-p", "/backdrop/single-workspace-mode", "-r"});
}

TEST_F(XfcePicturesTest, TheFillColourShowsAroundAStretchedPicture) {
    // A solid backdrop stretched over the monitor: every pixel is the fill.
    const QColor burgundy(0x4A, 0x14, 0x1E);
    ondrala::testing::TempDir images;
    const std::string png = (images.path() / "solid.png").string();
    ASSERT_TRUE(
        tool("/usr/bin/convert", {"-size", "64x64", "xc:#4A141E", QString::fromStdString(png)}));
    XfcePictures pictures(X11Connection::open(), health);
    ASSERT_TRUE(journal.apply(changes(
        pictures, png,
        PictureOptions{ImageScaling::AxesIndependently, true,
                       Color::srgb(burgundy.redF(), burgundy.greenF(), burgundy.blueF())})));
    EXPECT_TRUE(waitUntil([&] {
        return pixelAt(480, 540) == burgundy && pixelAt(1440, 540) == burgundy &&
               pixelAt(5, 1075) == burgundy && pixelAt(1915, 1075) == burgundy;
    }));
    ASSERT_TRUE(journal.restore());
    expectUsersDesktop();
}

TEST_F(XfcePicturesTest, NothingChangesWhenTheJournalCannotBeKept) {
    XfcePictures pictures(X11Connection::open(), health);
    RestoreJournal nowhere(settings, [] { return std::optional<std::filesystem::path>(); });
    EXPECT_FALSE(nowhere.apply(changes(pictures, "/tmp/x.png", live)));
    expectUsersDesktop();
}

// A laptop leaving its dock while live: the monitor's settings are there
// without it, and are put back, so that it does not show the backdrop for
// good when it comes back.
TEST_F(XfcePicturesTest, AMonitorUnpluggedWhileLiveGetsItsOwnPictureBack) {
    XfcePictures pictures(X11Connection::open(), health);
    ASSERT_TRUE(journal.apply(changes(pictures, backdrop, live)));
    ASSERT_TRUE(tool("/usr/bin/xrandr", {"--output", "DUMMY1", "--off"}));
    ASSERT_TRUE(journal.restore());
    ASSERT_TRUE(
        tool("/usr/bin/xrandr", {"--output", "DUMMY1", "--mode", "960x1080", "--pos", "960x0"}));
    expectUsersDesktop();
    EXPECT_TRUE(showsTheUsersPictures());
}

} // namespace
} // namespace ondrala::linux_desktop
