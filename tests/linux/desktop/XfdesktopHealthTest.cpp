// The xfdesktop fault, reproduced on the real xfdesktop, and its repair.
#include "platform/linux/desktop/xfce/XfdesktopHealth.h"
#include "platform/linux/desktop/common/DesktopFamilies.h"
#include "platform/linux/desktop/common/ProcessTools.h"
#include "platform/linux/desktop/xfce/XfconfSettings.h"
#include "session/RestoreJournal.h"
#include "tests/linux/desktop/VirtualDesktop.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <csignal>
#include <cstdlib>
#include <set>
#include <vector>

namespace ondrala::linux_desktop {
namespace {

using namespace testing;

// followsPictures writes this one setting and reads back the root property of image 0, so the
// tests below judge xfdesktop by a single monitor and workspace.
const QString picture = "/backdrop/screen0/monitorDUMMY0/workspace0/last-image";

// 0 hides the icons and 2 shows them. The setting is written directly, without telling any
// XfdesktopHealth, so a test that wants a hide reported calls iconsHidden itself.
void toggleIcons(int style) {
    setXfconf("/desktop-icons/style", "int", QString::number(style));
}

// Whether xfdesktop shows the picture it is told to show.
bool followsPictures(const QString& path) {
    setXfconf(picture, "string", path);
    // If the property already holds this path, the wait succeeds without xfdesktop doing anything,
    // so callers should ask for a picture other than the one shown. A broken xfdesktop costs the
    // full ten seconds.
    return waitUntil([&] { return rootProperty("XFDESKTOP_IMAGE_FILE_0") == path; },
                     std::chrono::seconds(10));
}

// The process holding xfdesktop's bus name, 0 for none.
uint xfdesktopOwner() {
    const QDBusReply<uint> pid =
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.xfce.xfdesktop"));
    // When no process owns the name, the bus answers with an error and the reply is invalid.
    return pid.isValid() ? pid.value() : 0;
}

// Each test starts with an xfdesktop running, whatever an earlier test left.
class XfdesktopHealthTest : public ::testing::Test {
  protected:
    void SetUp() override { ensureXfdesktop(); }
};

TEST_F(XfdesktopHealthTest, ABrokenXfdesktopIsDetectedAndARestartMendsIt) {
    XfdesktopHealth health(std::getenv("DISPLAY"));
    // Start from a fresh process, as after an ending of live.
    ASSERT_TRUE(health.restart().ok());
    EXPECT_FALSE(health.isBroken(std::chrono::milliseconds(150)));

    // Hide and show the icons until xfdesktop breaks (the 5th hide here).
    int hides = 0;
    bool broken = false;
    // The bound ends the loop if the fault never shows; the assertion after it then fails the
    // test.
    while (!broken && hides < 15) {
        toggleIcons(0);
        ++hides;
        // Checked while the icons are still hidden, so that hides includes the one that broke
        // xfdesktop. The style goes back to 2 even in that last pass.
        broken = health.isBroken(std::chrono::milliseconds(150));
        toggleIcons(2);
    }
    ASSERT_TRUE(broken) << "xfdesktop took " << hides << " hides; the fault did not show";
    // The breaking hide is counted too, so 2 means that the first was survived and the second was
    // not.
    EXPECT_GE(hides, 2) << "a fresh xfdesktop takes a hide safely";
    EXPECT_FALSE(followsPictures("/usr/share/backgrounds/xfce/xfce-stripes.png"))
        << "a broken xfdesktop ignores its settings";

    ASSERT_TRUE(health.repairIfBroken(std::chrono::milliseconds(0)).ok());
    EXPECT_FALSE(health.isBroken(std::chrono::milliseconds(150)));
    // Not the stripes written while xfdesktop was broken: a new process could show those just from
    // reading its settings at startup, without following a change.
    EXPECT_TRUE(followsPictures("/usr/share/backgrounds/xfce/xfce-teal.jpg"));
}

TEST_F(XfdesktopHealthTest, RestartingAfterEachShowKeepsItHealthy) {
    XfdesktopHealth health(std::getenv("DISPLAY"));
    ASSERT_TRUE(health.restart().ok());
    // Eight rounds go past the fifth hide, at which the test above saw one process break, so
    // passing depends on the restarts.
    for (int round = 1; round <= 8; ++round) {
        toggleIcons(0);
        ASSERT_FALSE(health.isBroken(std::chrono::milliseconds(150))) << "round " << round;
        toggleIcons(2);
        ASSERT_TRUE(health.restart().ok()) << "round " << round;
    }
    EXPECT_TRUE(followsPictures("/usr/share/backgrounds/xfce/xfce-shapes.svg"));
}

TEST_F(XfdesktopHealthTest, HidesAreCountedAndOnlyAProcessNearTheLimitIsRenewed) {
    XfdesktopHealth health(std::getenv("DISPLAY"));
    ASSERT_TRUE(health.restart().ok());
    const uint fresh = xfdesktopOwner();
    ASSERT_NE(fresh, 0u);
    // The limit itself is included. With a limit of 3, the process must be the same after hides 1
    // and 2 and another one after hide 3.
    for (int hide = 1; hide <= XfdesktopHealth::safeHidesPerProcess; ++hide) {
        toggleIcons(0);
        health.iconsHidden();
        toggleIcons(2);
        // The renewal is expected here, at the show, and not when the hide is reported.
        ASSERT_TRUE(health.iconsShown().ok()) << "hide " << hide;
        if (hide < XfdesktopHealth::safeHidesPerProcess) {
            EXPECT_EQ(xfdesktopOwner(), fresh) << "renewed after only " << hide << " hides";
        }
    }
    EXPECT_NE(xfdesktopOwner(), fresh)
        << "not renewed after " << XfdesktopHealth::safeHidesPerProcess << " hides";
    // A differing owner could also be 0, for no xfdesktop at all; following a picture shows that a
    // working one took over.
    EXPECT_TRUE(followsPictures("/usr/share/backgrounds/xfce/xfce-stripes.png"));
}

TEST_F(XfdesktopHealthTest, HidesByOtherProgramsCountAsOurOwnDo) {
    XfdesktopHealth health(std::getenv("DISPLAY"));
    ASSERT_TRUE(health.restart().ok());
    const uint fresh = xfdesktopOwner();
    ASSERT_NE(fresh, 0u);
    // Another program hides the icons (the user's own script, say) between
    // our live sessions; the process is worn down all the same.
    for (int hide = 1; hide < XfdesktopHealth::safeHidesPerProcess; ++hide) {
        // iconsHidden is left out on purpose: the health has to notice these hides by itself.
        toggleIcons(0);
        toggleIcons(2);
        // The count arrives some time after the write, so each hide is awaited before the next
        // one. Asking for equality also catches a hide counted twice.
        ASSERT_TRUE(waitUntil([&] { return health.hidesTaken() == hide; }, std::chrono::seconds(5)))
            << "hide " << hide << " by another program not counted: " << health.hidesTaken();
    }
    ASSERT_EQ(xfdesktopOwner(), fresh) << "no one but us renews xfdesktop";
    // The one hide of our own. With a limit of 3, two foreign hides came before it, and this third
    // one makes the renewal due at iconsShown.
    toggleIcons(0);
    health.iconsHidden();
    toggleIcons(2);
    ASSERT_TRUE(health.iconsShown().ok());
    EXPECT_NE(xfdesktopOwner(), fresh)
        << "not renewed after " << XfdesktopHealth::safeHidesPerProcess << " hides, "
        << XfdesktopHealth::safeHidesPerProcess - 1 << " of them by another program";
    EXPECT_NE(xfdesktopOwner(), 0u);
    EXPECT_TRUE(followsPictures("/usr/share/backgrounds/xfce/xfce-stripes.png"));
}

TEST_F(XfdesktopHealthTest, AProcessOfUnknownHistoryIsRenewedAtTheFirstShow) {
    const uint before = xfdesktopOwner();
    ASSERT_NE(before, 0u);
    // Created after the process was started, so it cannot know how many hides that process has
    // taken. The first show must renew it, though this test hides nothing.
    XfdesktopHealth health(std::getenv("DISPLAY"));
    ASSERT_TRUE(health.iconsShown().ok());
    EXPECT_NE(xfdesktopOwner(), before);
    EXPECT_NE(xfdesktopOwner(), 0u);
}

TEST_F(XfdesktopHealthTest, TheWatchRepairsABreakSoonAfterAChange) {
    XfdesktopHealth health(std::getenv("DISPLAY"));
    ASSERT_TRUE(health.restart().ok());
    const uint fresh = xfdesktopOwner();
    // Hides behind the health's back, each followed by the watch, until
    // xfdesktop breaks and the watch puts a new one in its place.
    bool renewed = false;
    for (int hide = 1; hide <= 15 && !renewed; ++hide) {
        toggleIcons(0);
        // Neither iconsHidden nor iconsShown is called here, so the renewal by counted hides stays
        // out of it and the watch has to find the break.
        health.watchAfterChange();
        toggleIcons(2);
        renewed = waitUntil(
            [&] {
                const uint owner = xfdesktopOwner();
                // 0 is the gap after a crash, before a new process has taken the name. Accepting
                // it would pass a crash that nobody repaired.
                return owner != 0 && owner != fresh;
            },
            std::chrono::milliseconds(1500));
    }
    ASSERT_TRUE(renewed) << "xfdesktop was not renewed";
    EXPECT_FALSE(health.isBroken(std::chrono::milliseconds(150)));
    EXPECT_TRUE(followsPictures("/usr/share/backgrounds/xfce/xfce-teal.jpg"));
}

TEST_F(XfdesktopHealthTest, ARepairLeavesTheXfdesktopItJustStartedToSetItselfUp) {
    const std::string display = std::getenv("DISPLAY");
    XfdesktopHealth health(display);
    // A crash: the process and its name are gone.
    for (pid_t pid : processesOnDisplay("xfdesktop", display))
        ::kill(pid, SIGKILL);
    // Both must be gone before the repair is asked for, since the process list and the bus name
    // need not change at the same moment.
    ASSERT_TRUE(waitUntil(
        [&] { return processesOnDisplay("xfdesktop", display).empty() && xfdesktopOwner() == 0; }));
    ASSERT_TRUE(health.repairSoon().ok());
    // Asked again at once, as the next monitor's change asks a few
    // milliseconds later: the new process is starting, not broken.
    ASSERT_TRUE(health.repairSoon().ok());
    // Collects the pids seen in all polls, not just the last. If 100 is seen first and 200
    // replaces it, the final list looks right, but the set holds two and the test fails.
    std::set<pid_t> seen;
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<pid_t> running = processesOnDisplay("xfdesktop", display);
        seen.insert(running.begin(), running.end());
        const uint owner = xfdesktopOwner();
        // Settled when exactly one process runs and that same process owns the bus name.
        return owner != 0 && running == std::vector<pid_t>{static_cast<pid_t>(owner)};
    }));
    EXPECT_EQ(seen.size(), 1u) << "a second xfdesktop was started beside the first";
    EXPECT_FALSE(health.isBroken(std::chrono::milliseconds(150)));
    EXPECT_TRUE(followsPictures("/usr/share/backgrounds/xfce/xfce-teal.jpg"));
}

// The user's own icon style comes back exactly: 1 (minimised-window icons)
// is not 2, and an absent setting is reset, not written.
TEST_F(XfdesktopHealthTest, XfceIconsAreHiddenThroughTheJournalAndTheUsersStyleComesBack) {
    const DesktopFamilyDescriptor& xfce = descriptorFor("XFCE");
    ASSERT_EQ(xfce.family, DesktopFamily::Xfce);
    // The last test uses this same display as one with nothing to look after; only the settings
    // change taken from the result is used below.
    const DesktopCapabilities capabilities =
        xfce.start({std::nullopt, nullptr, ":4711", "XFCE", nullptr}).capabilities;
    const auto* icons = std::get_if<IconsBySetting>(&capabilities.icons);
    ASSERT_TRUE(icons);
    ASSERT_TRUE(icons->upkeep) << "xfdesktop is looked after";
    // Refers into capabilities, which must therefore outlive it.
    const SettingChange& hidden = icons->hidden;
    XfconfSettings settings;
    ondrala::testing::TempDir dir;
    RestoreJournal journal(settings, [&] { return std::optional(dir.path() / "journal.json"); });
    // The empty string stands for a setting that is absent. It needs its own branch below, as
    // std::stoi throws on it.
    for (const char* userStyle : {"1", "2", ""}) {
        SCOPED_TRACE(userStyle);
        if (*userStyle)
            ASSERT_TRUE(settings.write(hidden.address, std::stoi(userStyle)));
        else
            ASSERT_TRUE(settings.reset(hidden.address));
        // The journal has to note the present value before writing 0. For "1" the setting goes 1,
        // 0, 1; for the empty case it goes absent, 0, absent.
        ASSERT_TRUE(journal.apply({hidden}));
        EXPECT_EQ(xfconf("/desktop-icons/style"), "0");
        ASSERT_TRUE(journal.restore());
        if (*userStyle)
            EXPECT_EQ(xfconf("/desktop-icons/style"), userStyle);
        else
            EXPECT_EQ(xfconf("/desktop-icons/style"), std::nullopt) << "reset, not written";
    }
}

TEST_F(XfdesktopHealthTest, OnAnotherDisplayThereIsNothingToLookAfter) {
    XfdesktopHealth elsewhere(":4711");
    EXPECT_FALSE(elsewhere.isBroken(std::chrono::milliseconds(0)));
    // Having nothing to restart counts as success, so callers need no special case for such a
    // display.
    EXPECT_TRUE(elsewhere.restart().ok());
}

} // namespace
} // namespace ondrala::linux_desktop
