// The support directory on a file system that refuses writes even to root
// (a read-only mount), before going live and in the middle of a session.
#include "session/AtomicFile.h"
#include "session/LiveState.h"
#include "tests/faults/unit/PrivateMounts.h"
#include "tests/support/InMemoryDesktop.h"

#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;
using namespace std::chrono_literals;

namespace {

class ReadOnlySupportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mounts.available())
            GTEST_SKIP() << mounts.reason();
        desktop.screens.add("DUMMY0", "/home/ana/Pictures/left.jpg");
        desktop.screens.add("DUMMY1", "/home/ana/Pictures/right.png");
        desktop.workspace.add("Mail");
        delegate = desktop.launch(); // makes the support directory
        desktop.events.clear();
    }
    std::string picture(const std::string& screen) {
        return desktop.screens.byName(screen).picture.value_or("<none>");
    }

    InMemoryDesktop desktop;
    PrivateMounts mounts;
    std::shared_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(ReadOnlySupportTest, GoLiveIsRefusedWithTheReasonAndTheDesktopIsUntouched) {
    ASSERT_TRUE(mounts.setReadOnly(desktop.supportDir(), true)) << mounts.reason();

    delegate->toggleLive();

    EXPECT_TRUE(desktop.events.empty());
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0].first, "Couldn't go live");
    EXPECT_NE(desktop.alerts.shown[0].second.find("Read-only file system"), std::string::npos)
        << desktop.alerts.shown[0].second;
    EXPECT_FALSE(delegate->isLive());
    EXPECT_EQ(picture("DUMMY0"), "/home/ana/Pictures/left.jpg");
}

// Ending live cannot delete the record: the desktop is put back all the same
// and the record stays whole, so the session can still be ended later.
TEST_F(ReadOnlySupportTest, EndingLiveOnAReadOnlyDirectoryRestoresAndKeepsTheRecord) {
    delegate->toggleLive();
    desktop.clock.advance(1500ms);
    const auto recorded = readWholeFile(desktop.stateFile());
    ASSERT_TRUE(recorded);
    ASSERT_TRUE(mounts.setReadOnly(desktop.supportDir(), true)) << mounts.reason();

    delegate->toggleLive();
    EXPECT_EQ(picture("DUMMY0"), "/home/ana/Pictures/left.jpg");
    EXPECT_EQ(picture("DUMMY1"), "/home/ana/Pictures/right.png");
    for (const auto& app : desktop.workspace.apps)
        EXPECT_FALSE(app->isHidden()) << app->label();
    EXPECT_EQ(readWholeFile(desktop.stateFile()), recorded) << "the record is neither lost nor cut";
    EXPECT_TRUE(delegate->isLive());

    ASSERT_TRUE(mounts.setReadOnly(desktop.supportDir(), false)) << mounts.reason();
    delegate->toggleLive();
    EXPECT_FALSE(delegate->isLive());
    EXPECT_EQ(picture("DUMMY1"), "/home/ana/Pictures/right.png");
}
