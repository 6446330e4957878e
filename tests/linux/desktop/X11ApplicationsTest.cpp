// Other applications' windows on the real window manager (xfwm4).
#include "platform/linux/desktop/x11/X11Applications.h"
#include "tests/linux/desktop/VirtualDesktop.h"

#include <QWindow>
#include <gtest/gtest.h>

namespace ondrala::linux_desktop {
namespace {

using namespace testing;

// Looks through a newly taken list and gives null when no application has this process id.
std::shared_ptr<RunningApplication> applicationOf(const Applications& applications, pid_t pid) {
    for (auto& application : applications.runningApplications()) {
        if (application->processIdentifier() == pid)
            return application;
    }
    return nullptr;
}

class X11ApplicationsTest : public ::testing::Test {
  protected:
    // The programs are members, so they have started and been waited for by the time this runs. A
    // window of 0 means that one never showed up, and no test could use it.
    void SetUp() override {
        x = X11Connection::open();
        ASSERT_TRUE(x);
        ASSERT_NE(xterm.window(), 0u);
        ASSERT_NE(logo.window(), 0u);
        ASSERT_NE(minimised.window(), 0u);
        // The user minimised this one before going live.
        ASSERT_TRUE(
            tool("/usr/bin/xdotool", {"windowminimize", QString::number(minimised.window())}));
        // The window manager acts on the request in its own time; without the wait a test could
        // still find the window in the normal state.
        ASSERT_TRUE(waitUntil([&] { return windowState(minimised.window()) == "Iconic"; }));
    }
    std::shared_ptr<X11Connection> x;
    Client xterm{"/usr/bin/xterm", {"-geometry", "40x10+100+600"}};
    // xlogo sets no _NET_WM_PID: its process comes from the X server.
    Client logo{"/usr/bin/xlogo", {"-geometry", "120x120+600+600"}};
    // The same program as logo in a second process, so the two can be told apart by process id but
    // not by name.
    Client minimised{"/usr/bin/xlogo", {"-geometry", "120x120+800+600"}};
};

TEST_F(X11ApplicationsTest, ListsProcessesWithTheirNamesAndPolicies) {
    X11Applications applications(x);
    const auto terminal = applicationOf(applications, xterm.pid());
    const auto logoApp = applicationOf(applications, logo.pid());
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(logoApp) << "found through the X-Resource extension";
    EXPECT_EQ(terminal->localizedName(), "XTerm");
    EXPECT_EQ(logoApp->localizedName(), "XLogo");
    EXPECT_EQ(terminal->activationPolicy(), ActivationPolicy::Regular);
    EXPECT_EQ(logoApp->activationPolicy(), ActivationPolicy::Regular);

    // The panel and the desktop have windows but no taskbar entry.
    for (const auto& application : applications.runningApplications()) {
        // The name is optional; an application without one becomes "" and matches neither name
        // below.
        const auto name = application->localizedName().value_or("");
        if (name == "Xfce4-panel" || name == "Xfdesktop") {
            EXPECT_NE(application->activationPolicy(), ActivationPolicy::Regular) << name;
        }
    }
}

// Inside a Flatpak sandbox every app's _NET_WM_PID is the same sandbox-local
// number: the X server's word on the client's process comes first.
TEST_F(X11ApplicationsTest, AWindowsClaimedPidDoesNotOverruleTheServers) {
    // Makes the terminal's window claim the logo's process id. If the claim were believed, the
    // terminal would vanish from under its own process and its window would be counted with the
    // logo's.
    ASSERT_TRUE(
        tool("/usr/bin/xprop", {"-id", QString::number(xterm.window()), "-f", "_NET_WM_PID", "32c",
                                "-set", "_NET_WM_PID", QString::number(logo.pid())}));
    X11Applications applications(x);
    const auto terminal = applicationOf(applications, xterm.pid());
    ASSERT_TRUE(terminal) << "listed under its real process";
    EXPECT_EQ(terminal->localizedName(), "XTerm");
    EXPECT_EQ(applicationOf(applications, logo.pid())->localizedName(), "XLogo")
        << "not grouped with the terminal";
}

// A window must be on screen for this to mean anything: without one we would be missing from the
// list in any case.
TEST_F(X11ApplicationsTest, OurOwnProcessIsNeverListed) {
    QWindow own;
    own.setGeometry(300, 300, 100, 100);
    own.show();
    // Builds a new X11Applications on each call, so the answer reflects the windows there are at
    // that moment.
    auto listedOwn = [&] {
        for (const auto& application : X11Applications(x).runningApplications()) {
            if (application->processIdentifier() == ::getpid())
                return true;
        }
        return false;
    };
    // Wait for the window manager to manage our window, then look.
    ASSERT_TRUE(waitUntil([&] { return windowState(own.winId()) == "Normal"; }));
    EXPECT_FALSE(listedOwn());
}

TEST_F(X11ApplicationsTest, HidingIconifiesAndMarksAndUnhidingRestoresOnlyThoseWindows) {
    X11Applications applications(x);
    auto terminal = applicationOf(applications, xterm.pid());
    auto logoApp = applicationOf(applications, logo.pid());
    auto minimisedApp = applicationOf(applications, minimised.pid());
    ASSERT_TRUE(terminal && logoApp && minimisedApp);
    EXPECT_FALSE(terminal->isHidden());

    // hide succeeds for the minimised one as well, although there is nothing to do. The mark is
    // what later tells a window we hid from one that was iconic before.
    for (auto& application : {terminal, logoApp, minimisedApp}) {
        const Status hidden = application->hide();
        EXPECT_TRUE(hidden) << hidden.description();
    }
    EXPECT_EQ(windowState(xterm.window()), "Iconic");
    EXPECT_EQ(windowState(logo.window()), "Iconic");
    EXPECT_TRUE(windowHasProperty(xterm.window(), hiddenMarkProperty));
    EXPECT_FALSE(windowHasProperty(minimised.window(), hiddenMarkProperty))
        << "a window the user minimised is not ours";

    // A fresh list, as ending live (perhaps after a restart) takes.
    X11Applications later(x);
    // The new object shares just the connection with the first, so what it knows about hiding must
    // come from the windows themselves.
    std::vector<pid_t> hidden;
    for (auto& application : later.runningApplications()) {
        if (application->isHidden()) {
            hidden.push_back(application->processIdentifier());
            const Status shown = application->unhide();
            EXPECT_TRUE(shown) << shown.description();
        }
    }
    // Exactly these two, in this order: the minimised application is iconic but has no mark, so it
    // does not count as hidden and is never asked to unhide.
    EXPECT_EQ(hidden, (std::vector<pid_t>{xterm.pid(), logo.pid()}));
    EXPECT_EQ(windowState(xterm.window()), "Normal");
    EXPECT_EQ(windowState(logo.window()), "Normal");
    EXPECT_EQ(windowState(minimised.window()), "Iconic") << "stays minimised";
    EXPECT_FALSE(windowHasProperty(xterm.window(), hiddenMarkProperty));
    // With the mark gone, the same list object no longer reports the terminal as hidden.
    EXPECT_FALSE(applicationOf(later, xterm.pid())->isHidden());
}

TEST_F(X11ApplicationsTest, ActivationRaisesAndFocusesTheApplication) {
    X11Applications applications(x);
    ASSERT_TRUE(applicationOf(applications, logo.pid())
                    ->activateWithOptions(ActivationOptions::AllWindows));
    EXPECT_TRUE(waitUntil([&] {
        // The property is read as hexadecimal text such as 0x1e0000a, so the id is written in base
        // 16; contains takes care of the 0x in front.
        return rootProperty("_NET_ACTIVE_WINDOW").contains(QString::number(logo.window(), 16));
    }));
    // Moving the focus from one application to the other shows that activation causes it,
    // whichever window had it at the start.
    ASSERT_TRUE(applicationOf(applications, xterm.pid())
                    ->activateWithOptions(ActivationOptions::AllWindows));
    EXPECT_TRUE(waitUntil([&] {
        return rootProperty("_NET_ACTIVE_WINDOW").contains(QString::number(xterm.window(), 16));
    }));
    // Bringing the other xlogo process forward must not have touched this one, though both run the
    // same program.
    EXPECT_EQ(windowState(minimised.window()), "Iconic");
    // Every window of it minimised: brought forward, it shows itself.
    EXPECT_TRUE(applicationOf(applications, minimised.pid())
                    ->activateWithOptions(ActivationOptions::AllWindows));
    EXPECT_TRUE(waitUntil([&] { return windowState(minimised.window()) == "Normal"; }));
}

} // namespace
} // namespace ondrala::linux_desktop
