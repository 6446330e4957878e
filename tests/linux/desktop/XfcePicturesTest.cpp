// XFCE pictures against the real xfconf and xfdesktop of the virtual desktop
// (two monitors, DUMMY0 and DUMMY1, 960 pixels wide each).
#include "platform/linux/desktop/XfcePictures.h"
#include "platform/linux/desktop/QtScreens.h"
#include "tests/linux/desktop/VirtualDesktop.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>

#include <sys/stat.h>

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
    // Looks after xfdesktop as the program does (4.18 can crash on quick
    // picture changes; a crashed one is started again).
    std::shared_ptr<XfdesktopHealth> health =
        std::make_shared<XfdesktopHealth>(std::getenv("DISPLAY"));
    ondrala::testing::TempDir support;
    std::filesystem::path recordFile = support.path() / "desktop-restore.json";
    std::vector<Screen> screens;
    QColor before0, before1;
};

TEST_F(XfcePicturesTest, GoingLiveCoversEveryMonitorAndEndingLivePutsTheUsersDesktopBack) {
    const QColor navy(0x14, 0x21, 0x3D);
    const PictureOptions live{ImageScaling::AxesIndependently, true,
                              Color::srgb(navy.redF(), navy.greenF(), navy.blueF())};
    const std::string backdrop = "/usr/share/backgrounds/xfce/xfce-verticals.png";
    std::vector<std::string> saved;
    {
        auto record = std::make_shared<RestoreRecord>(recordFile);
        XfcePictures pictures(record, X11Connection::open(), health);
        for (const Screen& screen : screens) {
            saved.push_back(pictures.desktopImagePath(screen).path.value_or(""));
            ASSERT_TRUE(pictures.setDesktopImage(screen, backdrop, live).ok());
        }
        EXPECT_EQ(saved, (std::vector<std::string>{teal.toStdString(), stripes.toStdString()}));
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
        EXPECT_TRUE(std::filesystem::exists(recordFile));
    }
    // A new instance, as after a crash and a restart, finds what to put back.
    {
        XfcePictures pictures(std::make_shared<RestoreRecord>(recordFile), X11Connection::open(),
                              health);
        for (std::size_t i = 0; i < screens.size(); ++i)
            ASSERT_TRUE(pictures.setDesktopImage(screens[i], saved[i], std::nullopt).ok());
    }
    expectUsersDesktop();
    EXPECT_FALSE(std::filesystem::exists(recordFile));
    EXPECT_TRUE(waitUntil([&] {
        // xfdesktop 4.18 can crash on quick picture changes; the program's
        // End Live restarts it after the icons in any case.
        (void)health->repairIfBroken(std::chrono::milliseconds(0));
        return pixelAt(480, 540) == before0 && pixelAt(1440, 540) == before1;
    })) << "the monitors show their pictures as before";
}

TEST_F(XfcePicturesTest, TheFirstScreenKeepsEveryScreensSettingsInOneWrite) {
    const PictureOptions live{ImageScaling::AxesIndependently, true, Color::srgb(0, 0, 0)};
    const std::string backdrop = "/usr/share/backgrounds/xfce/xfce-verticals.png";
    auto record = std::make_shared<RestoreRecord>(recordFile);
    XfcePictures pictures(record, X11Connection::open(), health);
    ASSERT_EQ(screens.size(), 2u);
    ASSERT_TRUE(pictures.setDesktopImage(screens[0], backdrop, live).ok());
    // The second monitor is untouched yet, but its settings are kept already.
    EXPECT_EQ(xfconf(base("DUMMY1", 0) + "image-style"), "4");
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(record->value("xfconf:" + (base("DUMMY1", k) + "image-style").toStdString()),
                  nlohmann::json(4))
            << k;
        EXPECT_EQ(record->value("xfconf:" + (base("DUMMY1", k) + "rgba1").toStdString()),
                  nlohmann::json(nullptr))
            << "a colour the user never had is kept as absent, workspace " << k;
    }
    // So the second screen's turn has nothing to write: the file stays the
    // very one written before.
    const auto inode = [&] {
        struct stat info {};
        return ::stat(recordFile.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
    };
    const ino_t written = inode();
    ASSERT_NE(written, ino_t{0});
    ASSERT_TRUE(pictures.setDesktopImage(screens[1], backdrop, live).ok());
    EXPECT_EQ(inode(), written);
    EXPECT_EQ(xfconf(base("DUMMY1", 0) + "image-style"), "3");

    ASSERT_TRUE(pictures.setDesktopImage(screens[0], teal.toStdString(), std::nullopt).ok());
    ASSERT_TRUE(pictures.setDesktopImage(screens[1], stripes.toStdString(), std::nullopt).ok());
    expectUsersDesktop();
    EXPECT_FALSE(std::filesystem::exists(recordFile));
}

TEST_F(XfcePicturesTest, ASettingChangedElsewhereIsSeenOnceTheEventLoopHasRun) {
    XfcePictures pictures(std::make_shared<RestoreRecord>(recordFile), X11Connection::open(),
                          health);
    ASSERT_EQ(pictures.desktopImagePath(screens[0]).path, teal.toStdString());
    // Our own change is seen at once, within the same turn of the loop.
    const std::string backdrop = "/usr/share/backgrounds/xfce/xfce-verticals.png";
    ASSERT_TRUE(pictures
                    .setDesktopImage(
                        screens[0], backdrop,
                        PictureOptions{ImageScaling::AxesIndependently, true, Color::srgb(0, 0, 0)})
                    .ok());
    EXPECT_EQ(pictures.desktopImagePath(screens[0]).path, backdrop);
    // The user's, made while the loop runs, is seen afterwards.
    setXfconf(base("DUMMY0", 0) + "last-image", "string", stripes);
    QCoreApplication::processEvents();
    EXPECT_EQ(pictures.desktopImagePath(screens[0]).path, stripes.toStdString());
    ASSERT_TRUE(pictures.setDesktopImage(screens[0], teal.toStdString(), std::nullopt).ok());
}

TEST_F(XfcePicturesTest, TheFillColourShowsAroundAStretchedPicture) {
    // A solid backdrop stretched over the monitor: every pixel is the fill.
    const QColor burgundy(0x4A, 0x14, 0x1E);
    ondrala::testing::TempDir images;
    const std::string png = (images.path() / "solid.png").string();
    ASSERT_TRUE(
        tool("/usr/bin/convert", {"-size", "64x64", "xc:#4A141E", QString::fromStdString(png)}));
    XfcePictures pictures(std::make_shared<RestoreRecord>(recordFile), X11Connection::open(),
                          health);
    for (const Screen& screen : screens) {
        ASSERT_TRUE(
            pictures
                .setDesktopImage(screen, png,
                                 PictureOptions{ImageScaling::AxesIndependently, true,
                                                Color::srgb(burgundy.redF(), burgundy.greenF(),
                                                            burgundy.blueF())})
                .ok());
    }
    EXPECT_TRUE(waitUntil([&] {
        return pixelAt(480, 540) == burgundy && pixelAt(1440, 540) == burgundy &&
               pixelAt(5, 1075) == burgundy && pixelAt(1915, 1075) == burgundy;
    }));
    for (std::size_t i = 0; i < screens.size(); ++i)
        ASSERT_TRUE(pictures
                        .setDesktopImage(screens[i],
                                         i == 0 ? teal.toStdString() : stripes.toStdString(),
                                         std::nullopt)
                        .ok());
    expectUsersDesktop();
}

TEST_F(XfcePicturesTest, NothingChangesWhenTheRecordCannotBeKept) {
    XfcePictures pictures(std::make_shared<RestoreRecord>(std::nullopt), X11Connection::open(),
                          health);
    const Status status = pictures.setDesktopImage(screens[0], "/tmp/x.png", PictureOptions{});
    EXPECT_FALSE(status.ok());
    expectUsersDesktop();
}

} // namespace
} // namespace ondrala::linux_desktop
