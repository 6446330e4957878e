// A full disk under the support directory, on a real (small) tmpfs.
#include "session/AtomicFile.h"
#include "session/LiveState.h"
#include "tests/faults/unit/PrivateMounts.h"
#include "tests/support/InMemoryDesktop.h"

#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

using namespace ondrala;
using namespace ondrala::testing;
using namespace std::chrono_literals;

namespace {

// Puts the support location on a tmpfs small enough to fill, then launches the delegate with two
// screens and one application. Each test drives it through toggleLive and checks what the desktop,
// the alerts and the folder show afterwards.
class DiskFullTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Where the mount cannot be made the test is skipped, not failed. TearDown still runs
        // then, with delegate null, which reset accepts.
        if (!mounts.available())
            GTEST_SKIP() << mounts.reason();
        // Mounted before the launch, so that whatever the delegate creates in its folder lands on
        // the small disk and is not hidden beneath the mount. 64 * 1024 bytes are 16 blocks of
        // 4096.
        ASSERT_TRUE(mounts.tmpfs(desktop.supportLocation.base.value(), 64 * 1024))
            << mounts.reason();
        desktop.screens.add("DUMMY0", "/home/ana/Pictures/left.jpg");
        desktop.screens.add("DUMMY1", "/home/ana/Pictures/right.png");
        desktop.workspace.add("Mail");
        delegate = desktop.launch();
        // Drops what the launch itself recorded, so a test sees only the events its own commands
        // cause.
        desktop.events.clear();
    }
    void TearDown() override {
        delegate.reset();
        // Unmount before the temporary directory goes.
    }
    // A set, because directory_iterator gives entries in no fixed order.
    std::set<std::string> supportFiles() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(desktop.supportDir()))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string picture(const std::string& screen) {
        return desktop.screens.byName(screen).picture.value_or("<none>");
    }

    InMemoryDesktop desktop; // outlives the mounts below
    PrivateMounts mounts;
    std::shared_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(DiskFullTest, GoLiveIsRefusedWithTheReasonAndTheDesktopIsUntouched) {
    // Takes up the free space with a file named "filler", which the test removes later to make
    // room again.
    fillUp(desktop.supportDir());

    delegate->toggleLive();

    EXPECT_TRUE(desktop.events.empty()) << "no picture, no tool, no application touched";
    // ASSERT, not EXPECT: the next lines index the first alert and must not run without one.
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0].first, "Couldn't go live");
    EXPECT_NE(desktop.alerts.shown[0].second.find("No space left on device"), std::string::npos)
        << desktop.alerts.shown[0].second;
    EXPECT_FALSE(delegate->isLive());
    EXPECT_EQ(desktop.button().toolTip, "Ondrala is off");
    EXPECT_EQ(desktop.clock.pendingTasks(), 0u);
    // Comparing the whole set also proves that neither a state file nor a journal remains.
    EXPECT_EQ(supportFiles(), std::set<std::string>{"filler"}) << "no temporary file left behind";

    // Once the user frees space, the same command works.
    std::filesystem::remove(desktop.supportDir() / "filler");
    delegate->toggleLive();
    EXPECT_TRUE(delegate->isLive());
    // The second toggle ends the session, so the pictures checked next are the ones put back, not
    // ones that were never changed.
    delegate->toggleLive();
    EXPECT_EQ(picture("DUMMY0"), "/home/ana/Pictures/left.jpg");
    EXPECT_EQ(picture("DUMMY1"), "/home/ana/Pictures/right.png");
}

// The disk has room for the state file but not for the restore journal:
// nothing may change without a record of it, so Go Live is refused and the
// state file goes again.
TEST_F(DiskFullTest, ADiskWithRoomForTheStateButNotTheJournalChangesNothing) {
    fillUp(desktop.supportDir());
    const auto filler = desktop.supportDir() / "filler";
    // tmpfs hands out whole pages, so with pages of 4096 bytes this frees exactly one: enough for
    // one small file, while a second finds the disk full again.
    std::filesystem::resize_file(filler, std::filesystem::file_size(filler) - 4096);

    delegate->toggleLive();
    // isLive only asks whether the state file exists, so false here also shows that the file did
    // not stay behind.
    EXPECT_FALSE(delegate->isLive());
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0].first, "Couldn't go live");
    EXPECT_NE(desktop.alerts.shown[0].second.find("No space left on device"), std::string::npos)
        << desktop.alerts.shown[0].second;
    // Looks at the desktop's final condition, pictures and applications alike, where the test
    // above looks at the recorded events.
    EXPECT_EQ(picture("DUMMY0"), "/home/ana/Pictures/left.jpg");
    EXPECT_EQ(picture("DUMMY1"), "/home/ana/Pictures/right.png");
    EXPECT_EQ(desktop.clock.pendingTasks(), 0u);
    for (const auto& app : desktop.workspace.apps)
        EXPECT_FALSE(app->isHidden()) << app->label();
}
