// The desktop's changes as the real virtual XFCE desktop tells them: its
// monitors through Qt, its workspaces through the X server, its backdrop
// settings through xfconf. Each test checks what is told, what is not, and
// that a dropped subscription hears nothing: a second subscription held to
// the end hears the same source, in order, so its word marks when the
// dropped one would have been told.
#include "platform/linux/desktop/common/QtScreenChanges.h"
#include "platform/linux/desktop/x11/X11WorkspaceChanges.h"
#include "platform/linux/desktop/xfce/XfconfDesktopChanges.h"
#include "tests/linux/desktop/VirtualDesktop.h"

#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>

namespace ondrala::linux_desktop {
namespace {

using namespace testing;

// Counts what a subscription is told.
struct Heard {
    int times = 0;
    std::unique_ptr<DesktopChangeSubscription> subscribeTo(DesktopChanges& changes) {
        return changes.subscribe([this] { ++times; });
    }
};

const QString xfconfQuery = "/usr/bin/xfconf-query";

void setString(const QString& channel, const QString& property, const QString& value) {
    ASSERT_TRUE(
        tool(xfconfQuery, {"-c", channel, "-p", property, "-n", "-t", "string", "-s", value}));
}
void removeProperty(const QString& channel, const QString& property) {
    (void)tool(xfconfQuery, {"-c", channel, "-p", property, "-r"});
}

class XfconfDesktopChangesTest : public ::testing::Test {
  protected:
    void TearDown() override {
        removeProperty("xfce4-desktop", marker);
        removeProperty("xfce4-desktop", "/ondrala-test");
        removeProperty("xfce4-panel", "/ondrala-test");
    }
    // A backdrop property no monitor uses: xfdesktop leaves the screen alone.
    const QString marker = "/backdrop/ondrala-test";
    XfconfDesktopChanges changes;
};

TEST_F(XfconfDesktopChangesTest, OnlyTheBackdropsPropertiesAreTold) {
    Heard heard;
    auto subscription = heard.subscribeTo(changes);
    // xfconfd tells in the order it was asked: the others come before the
    // backdrop's.
    setString("xfce4-desktop", "/ondrala-test", "not a backdrop setting");
    setString("xfce4-panel", "/ondrala-test", "another channel");
    setString("xfce4-desktop", marker, "one");
    ASSERT_TRUE(waitUntil([&] { return heard.times > 0; }));
    EXPECT_EQ(heard.times, 1);

    removeProperty("xfce4-desktop", marker);
    EXPECT_TRUE(waitUntil([&] { return heard.times == 2; })) << "a property removed is told";
}

TEST_F(XfconfDesktopChangesTest, ADroppedSubscriptionHearsNothing) {
    Heard dropped, kept;
    auto gone = dropped.subscribeTo(changes);
    auto held = kept.subscribeTo(changes);
    gone.reset();
    setString("xfce4-desktop", marker, "two");
    ASSERT_TRUE(waitUntil([&] { return kept.times > 0; }));
    EXPECT_EQ(dropped.times, 0);
}

TEST(QtScreenChangesTest, AMonitorUnpluggedAndPluggedInIsTold) {
    QtScreenChanges changes;
    Heard dropped, kept;
    auto gone = dropped.subscribeTo(changes);
    auto held = kept.subscribeTo(changes);
    gone.reset();

    ASSERT_TRUE(tool("/usr/bin/xrandr", {"--output", "DUMMY1", "--off"}));
    EXPECT_TRUE(waitUntil([&] { return kept.times > 0; })) << "unplugged";
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 1; }));
    const int unplugged = kept.times;
    ASSERT_TRUE(
        tool("/usr/bin/xrandr", {"--output", "DUMMY1", "--mode", "960x1080", "--pos", "960x0"}));
    EXPECT_TRUE(waitUntil([&] { return kept.times > unplugged; })) << "plugged in";
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 2; }));
    EXPECT_EQ(dropped.times, 0);
}

class X11WorkspaceChangesTest : public ::testing::Test {
  protected:
    void TearDown() override {
        (void)tool("/usr/bin/wmctrl", {"-s", "0"});
        (void)tool("/usr/bin/wmctrl", {"-n", "4"});
        waitUntil([] { return rootProperty("_NET_NUMBER_OF_DESKTOPS").endsWith("4"); });
    }
    X11WorkspaceChanges changes{std::getenv("DISPLAY")};
};

TEST_F(X11WorkspaceChangesTest, AWorkspaceAddedIsToldAndASwitchIsNot) {
    Heard dropped, kept;
    auto gone = dropped.subscribeTo(changes);
    auto held = kept.subscribeTo(changes);
    gone.reset();
    // The switch's _NET_CURRENT_DESKTOP comes first on the connection.
    ASSERT_TRUE(tool("/usr/bin/wmctrl", {"-s", "1"}));
    ASSERT_TRUE(waitUntil([] { return rootProperty("_NET_CURRENT_DESKTOP").endsWith("1"); }));
    ASSERT_TRUE(tool("/usr/bin/wmctrl", {"-n", "5"}));
    ASSERT_TRUE(waitUntil([&] { return kept.times > 0; }));
    EXPECT_EQ(kept.times, 1);
    EXPECT_EQ(dropped.times, 0);

    ASSERT_TRUE(tool("/usr/bin/wmctrl", {"-n", "4"}));
    EXPECT_TRUE(waitUntil([&] { return kept.times == 2; })) << "a workspace removed";
}

TEST(X11WorkspaceChangesNoServerTest, NoDisplayMeansNothingToldAndNoFailure) {
    Heard heard;
    X11WorkspaceChanges none{""};
    EXPECT_NE(heard.subscribeTo(none), nullptr);
    X11WorkspaceChanges refused{":9999"};
    EXPECT_NE(heard.subscribeTo(refused), nullptr);
    EXPECT_EQ(heard.times, 0);
}

} // namespace
} // namespace ondrala::linux_desktop
