/*
 * Runs menu commands against an app launched on an in-memory desktop and checks what they leave in
 * the preferences, the event log, the alerts, the login item and the menu. The fixture adds two
 * screens and launches the delegate; the tests hand menu items to perform(), or call a toggle
 * directly, then compare the recorded results. Items are picked by fixed row, so a row added or
 * removed higher up shifts the numbers used here. The menu is fetched again after a command,
 * because a refresh installs a new one.
 */
#include "tests/support/InMemoryDesktop.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

// Returns a copy, so a test can alter the item or keep it after the menu is replaced. A name that
// is not in the palette throws, which fails the test instead of performing some other row.
MenuItem paletteItem(const Menu& menu, const std::string& name) {
    for (const auto& item : menu.items[4].submenu->items) {
        if (item.title == name)
            return item;
    }
    throw std::out_of_range(name);
}

class MenuCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        desktop.screens.add("DUMMY0", "/home/ana/a.png");
        desktop.screens.add("DUMMY1", "/home/ana/b.png");
        delegate = desktop.launch();
    }
    // Declared before the delegate, so it is destroyed after it.
    InMemoryDesktop desktop;
    std::shared_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(MenuCommandsTest, PickingAColourWhileNotLiveOnlyMovesTheCheckMark) {
    delegate->perform(paletteItem(desktop.menu(), "Burgundy"));
    EXPECT_EQ(desktop.preferences.values.at("color"), PreferenceValue{std::string("Burgundy")});
    // Off air the choice is only stored; the log would hold picture and fill events if a screen
    // had been touched.
    EXPECT_TRUE(desktop.events.empty()) << "no picture changes";
    EXPECT_TRUE(paletteItem(desktop.menu(), "Burgundy").state);
    EXPECT_FALSE(paletteItem(desktop.menu(), "Dark Grey").state);
}

TEST_F(MenuCommandsTest, PickingAColourWhileLiveAppliesItToEveryScreenAtOnce) {
    delegate->toggleLive();
    // Drops the events of going live, so that the comparison below sees the colour change alone.
    desktop.events.clear();
    delegate->perform(paletteItem(desktop.menu(), "Navy"));
    // The file name carries the colour's hex digits, so Navy, 14213D, gives backdrop-14213D.png.
    const std::string navy = (desktop.supportDir() / "backdrop-14213D.png").string();
    EXPECT_EQ(desktop.events, (EventLog{"picture screen1 " + navy, "fill screen1 #14213D",
                                        "picture screen2 " + navy, "fill screen2 #14213D"}));
    EXPECT_EQ(desktop.button().toolTip, "Ondrala is ON (Navy)");

    // The row already checked is applied again, which finds nothing to change.
    desktop.events.clear();
    delegate->perform(paletteItem(desktop.menu(), "Navy"));
    EXPECT_TRUE(desktop.events.empty());
    EXPECT_TRUE(desktop.alerts.shown.empty());

    // Ending restores the user's own pictures, not an earlier backdrop.
    delegate->toggleLive();
    EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, "/home/ana/a.png");
    EXPECT_EQ(desktop.screens.byName("DUMMY1").picture, "/home/ana/b.png");
}

TEST_F(MenuCommandsTest, APaletteItemWithoutRepresentedObjectDoesNothing) {
    MenuItem item = paletteItem(desktop.menu(), "Navy");
    // Title and action stay as they were, so the missing colour name alone is what stops the
    // command.
    item.representedObject.reset();
    const int menus = desktop.statusBar.item->menusInstalled;
    delegate->perform(item);
    EXPECT_TRUE(desktop.preferences.writtenKeys.empty());
    EXPECT_EQ(desktop.statusBar.item->menusInstalled, menus) << "no refresh either";
}

TEST_F(MenuCommandsTest, EachOptionStoresItsNegationAndChangesNothingOnScreen) {
    const std::vector<std::pair<std::size_t, std::string>> options = {
        {5, "hideApps"}, {6, "blink"}, {7, "hideIcons"}};
    // Nothing is stored at first, which reads as on: the first press stores false and the second
    // true.
    for (const auto& [row, key] : options) {
        SCOPED_TRACE(key);
        delegate->perform(desktop.menu().items[row]);
        EXPECT_EQ(desktop.preferences.values.at(key), PreferenceValue{false});
        EXPECT_FALSE(desktop.menu().items[row].state);
        delegate->perform(desktop.menu().items[row]);
        EXPECT_EQ(desktop.preferences.values.at(key), PreferenceValue{true});
    }
    EXPECT_TRUE(desktop.events.empty());
}

TEST_F(MenuCommandsTest, OpenAtLoginRegistersUnlessEnabled) {
    // Not registered, or a registration that cannot be read: registering
    // writes one that can.
    for (bool unreadable : {false, true}) {
        // The pass before left the item registered; without this reset the second pass would
        // unregister instead.
        desktop.loginItem.enabled = false;
        desktop.loginItem.readFailure =
            unreadable ? std::optional<std::string>("Permission denied") : std::nullopt;
        desktop.loginItem.calls.clear();
        delegate->toggleLogin();
        EXPECT_EQ(desktop.loginItem.calls, std::vector<std::string>{"register"}) << unreadable;
        EXPECT_TRUE(desktop.menu().items[9].state);
    }
    // Starts from the registered state the loop ended in, so the same call now takes the other
    // way.
    delegate->toggleLogin();
    EXPECT_EQ(desktop.loginItem.calls.back(), "unregister");
    EXPECT_FALSE(desktop.menu().items[9].state);
    EXPECT_TRUE(desktop.alerts.shown.empty());
}

TEST_F(MenuCommandsTest, AFailedLoginChangeIsShownAndTheMenuShowsTheRealStatus) {
    desktop.loginItem.failure = "Permission denied";
    delegate->perform(desktop.menu().items[9]);
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0], (std::pair<std::string, std::string>{
                                           "Couldn't change Open at Login", "Permission denied"}));
    EXPECT_FALSE(desktop.menu().items[9].state);
    // One menu comes from the launch and one from the refresh after the failed change.
    EXPECT_EQ(desktop.statusBar.item->menusInstalled, 2);
}

TEST_F(MenuCommandsTest, QuitWhileNotLiveOnlyTerminates) {
    delegate->perform(desktop.menu().items[11]);
    EXPECT_EQ(desktop.events, EventLog{"terminate"});
}

TEST_F(MenuCommandsTest, QuitWhileLiveRestoresTheDesktopFirst) {
    delegate->toggleLive();
    desktop.events.clear();
    delegate->perform(desktop.menu().items[11]);
    ASSERT_FALSE(desktop.events.empty());
    // Finding the picture event anywhere is enough, since the next check pins "terminate" as the
    // last event; together they prove the order.
    EXPECT_NE(
        std::find(desktop.events.begin(), desktop.events.end(), "picture screen1 /home/ana/a.png"),
        desktop.events.end());
    EXPECT_EQ(desktop.events.back(), "terminate");
    EXPECT_FALSE(std::filesystem::exists(desktop.stateFile()));
    EXPECT_EQ(desktop.application.terminations, 1);
}

TEST_F(MenuCommandsTest, TheHeaderAndSubmenuParentSendNothing) {
    const int menus = desktop.statusBar.item->menusInstalled;
    delegate->perform(desktop.menu().items[0]);
    delegate->perform(desktop.menu().items[4]);
    // Row 8 is a submenu parent too, like row 4.
    delegate->perform(desktop.menu().items[8]);
    EXPECT_TRUE(desktop.events.empty());
    EXPECT_EQ(desktop.statusBar.item->menusInstalled, menus);
}
