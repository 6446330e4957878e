// A desktop whose window manager is reached as settings (windows minimised by
// id, through the journal) and whose icons are hidden by a cover of the
// program's own windows, as KDE Plasma's.
#include "tests/support/InMemoryDesktop.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace ondrala;
using namespace ondrala::testing;
using namespace std::chrono_literals;

namespace {

// The window's id is the middle part of the address, so each window has its own entry in
// desktop.screens.values and can be looked up by itself in the journal.
SettingAddress minimized(const std::string& window) {
    return {"wm", window, "minimized"};
}

// EXPECT_EQ cannot deduce a type from a bare braced list; passing the list through here gives it a
// vector of the same type as covers.
std::vector<std::optional<Color>> colors(std::initializer_list<std::optional<Color>> list) {
    return list;
}

class WindowManagerDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override { prepare(desktop); }
    // Static, with the desktop passed in, so that a test can prepare a second desktop besides the
    // fixture's own. The parameter hides the member of the same name.
    static void prepare(InMemoryDesktop& desktop) {
        desktop.screens.add("DUMMY0", "/home/ana/Pictures/left.jpg");
        desktop.workspace.add("Ecamm Live");
        desktop.workspace.add("Notes");
        // Each window starts with a recorded false, the value End Live has to bring back. A window
        // without an entry stands for one that was closed.
        for (const char* window : {"editor", "browser", "chat"})
            desktop.screens.values[minimized(window)] = false;
    }

    DesktopCapabilities table() {
        // Only the windows and the icons are replaced in the Linux table. The lambdas hold the
        // fixture and read its failure fields at each call, so a failure can be set between two
        // launches.
        DesktopCapabilities table = linuxShapedDesktop();
        const auto hidden = [this]() -> Result<std::vector<SettingChange>> {
            // Counted before the outcome is chosen, so a failed listing counts as a try too.
            ++listings;
            if (listingFailure)
                return Status::failure(*listingFailure);
            // The topmost first.
            return std::vector<SettingChange>{{minimized("chat"), true},
                                              {minimized("browser"), true},
                                              {minimized("editor"), true}};
        };
        // No window has the focus here.
        const auto focused = []() -> Result<std::optional<SettingChange>> {
            // A success holding an empty optional: the question was answered and no window has the
            // focus, which is not the same as a failure.
            return std::optional<SettingChange>{};
        };
        table.windows = WindowHiding{hidden, focused};
        table.icons = IconsByCover{[this](std::optional<Color> color) {
            // Recorded before success or failure is decided, so covers has one entry per request,
            // refused ones included. An empty colour asks for the cover to go.
            covers.push_back(color);
            return coverFailure ? Status::failure(*coverFailure) : Status::success();
        }};
        return table;
    }

    // The log's lines about windows, in order.
    std::vector<std::string> windowEvents() const { return windowEvents(desktop); }
    static std::vector<std::string> windowEvents(const InMemoryDesktop& desktop) {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" test. "set chat minimized true" is kept; a line that sets something else is
        // dropped.
        for (const std::string& line : desktop.events)
            if (line.rfind("set ", 0) == 0 && line.find(" minimized ") != std::string::npos)
                out.push_back(line);
        return out;
    }

    // Outlives the delegates launched on it. A test plays a crash by destroying the delegate and
    // launching another on this same desktop, which finds what the first one left.
    InMemoryDesktop desktop;
    int listings = 0;
    std::optional<std::string> listingFailure;
    std::vector<std::optional<Color>> covers;
    std::optional<std::string> coverFailure;
};

} // namespace

TEST_F(WindowManagerDesktopTest, WindowsAreHiddenThroughTheJournalAndComeBackBottomUp) {
    auto delegate = desktop.launch(table());
    delegate->goLive();
    // The listing and the hiding are done by this point of the test's clock, so the events can be
    // compared only after the advance.
    desktop.clock.advance(1500ms);
    EXPECT_EQ(windowEvents(),
              (std::vector<std::string>{"set chat minimized true", "set browser minimized true",
                                        "set editor minimized true"}));
    for (const char* window : {"editor", "browser", "chat"})
        EXPECT_TRUE(delegate->journal().holds(minimized(window))) << window;
    for (const auto& app : desktop.workspace.apps)
        EXPECT_FALSE(app->isHidden()) << "applications are not also hidden one by one";

    // Emptied so that the next comparison sees only what End Live writes. Windows were hidden as
    // chat, browser, editor, and come back in reverse, the topmost last.
    desktop.events.clear();
    delegate->endLive();
    EXPECT_EQ(windowEvents(),
              (std::vector<std::string>{"set editor minimized false", "set browser minimized false",
                                        "set chat minimized false"}));
    EXPECT_FALSE(delegate->journal().holdsAny());
}

TEST_F(WindowManagerDesktopTest, AWindowTheUserShowedOrClosedWhileLiveIsLeftAlone) {
    auto delegate = desktop.launch(table());
    delegate->goLive();
    desktop.clock.advance(1500ms);
    // End Live undoes a window only where the value is still the true written at Go Live. Here
    // browser reads false and chat has no value, so editor alone is written, yet all three entries
    // leave the journal.
    desktop.screens.values[minimized("browser")] = false; // shown again by the user
    desktop.screens.values.erase(minimized("chat"));      // closed
    desktop.events.clear();
    delegate->endLive();
    EXPECT_EQ(windowEvents(), (std::vector<std::string>{"set editor minimized false"}));
    EXPECT_FALSE(delegate->journal().holdsAny());
}

TEST_F(WindowManagerDesktopTest, AfterACrashTheNextStartsEndLivePutsTheWindowsBack) {
    auto delegate = desktop.launch(table());
    delegate->goLive();
    desktop.clock.advance(1500ms);
    // Destroying the delegate without End Live stands for the crash; the windows stay minimised
    // and the session is still live for the next start.
    delegate.reset();

    auto restarted = desktop.launch(table());
    ASSERT_TRUE(restarted->isLive());
    restarted->endLive();
    for (const char* window : {"editor", "browser", "chat"})
        EXPECT_EQ(desktop.screens.values.at(minimized(window)), SettingValue(false)) << window;
}

// A window manager that misses once (busy) gets a second try a moment
// later; only a second failure is told, and the session stays live.
TEST_F(WindowManagerDesktopTest, AListingThatFailsIsTriedOnceMoreThenTold) {
    struct Case {
        const char* what;
        int failures;
        bool endedBeforeRetry;
        std::size_t alerts;
        std::size_t windowsHidden;
    };
    // With two failures the first try leaves one and the second leaves none, so both tries fail:
    // one alert and no window hidden.
    const Case cases[] = {
        {"fails once: hidden at the second try, nothing told", 1, false, 0, 3},
        {"fails twice: told once", 2, false, 1, 0},
        {"ended before the second try: nothing more", 1, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Alerts and events start empty for each case, but listings belongs to the fixture and has
        // to be set back by hand.
        InMemoryDesktop fresh;
        prepare(fresh);
        listings = 0;
        int failuresLeft = c.failures;
        DesktopCapabilities tools = table();
        // The capture copies the table's own listing before the assignment replaces it, so all()
        // reaches the original and not this lambda. failuresLeft is held by reference and is
        // declared before the delegate, so it outlives it.
        tools.windows->otherWindowsHidden =
            [this, &failuresLeft,
             all = tools.windows->otherWindowsHidden]() -> Result<std::vector<SettingChange>> {
            if (failuresLeft > 0) {
                --failuresLeft;
                // Counted here because a failing try never reaches all(), which does its own
                // counting; each try adds exactly one.
                ++listings;
                return Status::failure("KWin did not answer Ondrala's script within 2 seconds.");
            }
            return all();
        };
        auto delegate = fresh.launch(tools);
        delegate->goLive();
        fresh.clock.advance(1500ms);
        EXPECT_TRUE(fresh.alerts.shown.empty()) << "not told at the first failure";
        // The second try would succeed in this case, so no hidden window and a count of 1 show
        // that End Live called it off.
        if (c.endedBeforeRetry)
            delegate->endLive();
        fresh.clock.advance(1000ms);
        // An assertion that stops the test, since the first alert is read just below.
        ASSERT_EQ(fresh.alerts.shown.size(), c.alerts);
        if (c.alerts) {
            EXPECT_EQ(fresh.alerts.shown[0].first, "Couldn't hide the other applications");
            EXPECT_EQ(fresh.alerts.shown[0].second,
                      "KWin did not answer Ondrala's script within 2 seconds.");
            EXPECT_TRUE(delegate->isLive());
        }
        // Checked before the End Live below, whose "minimized false" lines would be counted as
        // well.
        EXPECT_EQ(windowEvents(fresh).size(), c.windowsHidden);
        EXPECT_EQ(listings, c.endedBeforeRetry ? 1 : 2);
        if (delegate->isLive())
            delegate->endLive();
    }
}

TEST_F(WindowManagerDesktopTest, TheSwitchOffHidesNothing) {
    desktop.preferences.values["hideApps"] = false;
    auto delegate = desktop.launch(table());
    delegate->goLive();
    desktop.clock.advance(2s);
    // The windows are not even asked for, rather than listed and then ignored.
    EXPECT_EQ(listings, 0);
}

// The cover: the backdrop's colour at Go Live and at each change of colour,
// gone at End Live, back after a crash.
TEST_F(WindowManagerDesktopTest, TheCoverFollowsTheSessionAndItsColour) {
    auto delegate = desktop.launch(table());
    delegate->goLive();
    const Color first = delegate->currentBackdrop().color();
    // The clock has not moved: the cover is requested within Go Live itself, once.
    ASSERT_EQ(covers, colors({first}));

    const MenuItem* other = nullptr;
    // The loop does not stop at a match, so the last entry that carries an object and is not the
    // current backdrop is taken.
    for (const auto& item : desktop.menu().items[4].submenu->items)
        if (item.representedObject && item.title != delegate->currentBackdrop().name)
            other = &item;
    ASSERT_NE(other, nullptr);
    delegate->perform(*other);
    const Color second = delegate->currentBackdrop().color();
    // If both backdrops had the same colour, the next check would pass without any new cover.
    ASSERT_NE(first, second);
    EXPECT_EQ(covers.back(), second);

    delegate.reset(); // a crash: the cover's windows went with the process
    covers.clear();
    auto restarted = desktop.launch(table());
    // With covers emptied, the single entry comes from the launch alone, and it has the colour
    // chosen before the crash, not the first one.
    EXPECT_EQ(covers, colors({second}));
    restarted->endLive();
    EXPECT_EQ(covers.back(), std::nullopt);
    EXPECT_FALSE(restarted->isLive());
}

TEST_F(WindowManagerDesktopTest, IconsLeftVisibleAreNeverCovered) {
    desktop.preferences.values["hideIcons"] = false;
    auto delegate = desktop.launch(table());
    delegate->goLive();
    delegate.reset();
    auto restarted = desktop.launch(table());
    restarted->endLive();
    // Not even a request to remove the cover is made, through Go Live, the restart and End Live.
    EXPECT_TRUE(covers.empty());
}

TEST_F(WindowManagerDesktopTest, ACoverThatCannotBeShownIsToldAtTheRestart) {
    auto delegate = desktop.launch(table());
    delegate->goLive();
    delegate.reset();
    // Set only once the first session is live, so the failure meets the cover requested by the
    // next launch.
    coverFailure = "KWin did not answer within a second.";
    auto restarted = desktop.launch(table());
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0].first, "Couldn't hide the desktop icons");
    EXPECT_TRUE(restarted->isLive());
}

// Icons hidden by settings worked out at Go Live (GNOME Shell's extension
// lists): journaled with the rest, and put back with the pictures, after a
// crash too.
TEST_F(WindowManagerDesktopTest, IconSettingsWorkedOutAtGoLiveComeBackWithThePictures) {
    const SettingAddress enabled{"shell", "extensions", "enabled"};
    const SettingAddress disabled{"shell", "extensions", "disabled"};
    desktop.screens.values[enabled] = "['ding', 'dock']"; // disabled: absent
    int computed = 0;
    DesktopCapabilities withIconSettings = table();
    // The worked-out change moves 'ding' from one list to the other. It returns only new values,
    // so the old ones must come from what was kept at Go Live.
    withIconSettings.icons = IconsByWorkedOutSettings{[&]() -> Result<std::vector<SettingChange>> {
        ++computed;
        return std::vector<SettingChange>{{enabled, "['dock']"}, {disabled, "['ding']"}};
    }};
    auto delegate = desktop.launch(withIconSettings);
    delegate->goLive();
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(desktop.screens.values.at(enabled), SettingValue("['dock']"));
    EXPECT_EQ(desktop.screens.values.at(disabled), SettingValue("['ding']"));
    delegate.reset();

    auto restarted = desktop.launch(withIconSettings);
    restarted->endLive();
    EXPECT_FALSE(restarted->isLive());
    EXPECT_EQ(desktop.screens.values.at(enabled), SettingValue("['ding', 'dock']"));
    // The setting had no value before Go Live, so putting it back means removing the entry; an
    // empty list left there would fail.
    EXPECT_EQ(desktop.screens.values.count(disabled), 0u) << "absent again, not set";
    EXPECT_EQ(computed, 1) << "worked out once, as the session went live";
}
