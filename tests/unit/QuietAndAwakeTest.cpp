/*
 * Follows two things that last only while live, do-not-disturb and the hold that keeps the screen
 * awake, through Go Live, End Live, failures and crashes. Do-not-disturb comes in two kinds: a
 * setting, whose earlier value goes into the restore journal, and a hold, a callback told true or
 * false that is not journaled. The fixture launches with the setting kind, and its tests read the
 * fake settings and the recorded awake calls; the last test builds its own desktop for the hold
 * kind. The preferences silenceNotifications and keepAwake switch the two separately.
 */
#include "session/AtomicFile.h"
#include "tests/support/InMemoryDesktop.h"
#include "tests/support/MenuRows.h"

#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

// A desktop whose do-not-disturb is a setting that is absent until first set,
// and whose "on" is true, as xfce4-notifyd's.
const SettingAddress dnd{"notifyd", "channel", "/do-not-disturb"};

// The Linux-shaped table alone describes a desktop without do-not-disturb; filling in silence is
// what makes the Silence Notifications row usable.
DesktopCapabilities tableWithSilence() {
    DesktopCapabilities table = linuxShapedDesktop();
    table.silence = SettingChange{dnd, true};
    return table;
}

class QuietAndAwakeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        desktop.screens.add("DUMMY0", "/home/ana/Pictures/left.jpg");
        desktop.workspace.add("Ecamm Live");
        delegate = desktop.launch(tableWithSilence());
    }

    // The user's do-not-disturb now: nullopt while absent.
    SettingRead dndNow() const {
        // Looks the key up with find(), since operator[] would insert an entry and turn an absent
        // setting into a present one.
        const auto found = desktop.screens.values.find(dnd);
        if (found == desktop.screens.values.end())
            return std::nullopt;
        return found->second;
    }
    // Changes the stored values directly, as the user would from outside the app, so the event log
    // does not show it. Nullopt removes the setting, which differs from setting it to false.
    void setDnd(const SettingRead& value) {
        if (value)
            desktop.screens.values[dnd] = *value;
        else
            desktop.screens.values.erase(dnd);
    }
    // Fetch this again after each command instead of keeping the reference, because a refresh
    // installs a new menu. The title check catches a shifted row 8.
    const Menu& streamingMenu() {
        const MenuItem& item = desktop.menu().items[8];
        EXPECT_EQ(item.title, "Streaming");
        return *item.submenu;
    }

    InMemoryDesktop desktop;
    std::shared_ptr<AppDelegate> delegate;
};

// Each item's action after its title.
std::vector<std::string> rows(const Menu& menu) {
    // Supplies only title and action; menuRows() adds the checked and disabled marks and the "---"
    // lines. A row without an action therefore ends in " | ".
    return menuRows(
        menu, [](const MenuItem& item) { return item.title + " | " + actionName(item.action); });
}

} // namespace

// The switches read like the other switches: absent or unreadable is on.
TEST_F(QuietAndAwakeTest, TheStreamingSubmenuFollowsHideDesktopIconsAndReadsItsSwitches) {
    struct Case {
        std::optional<PreferenceValue> silence, awake;
        std::vector<std::string> rows;
    };
    // The three cases are absent, stored as off (false and the integer 0), and stored as on or
    // unreadable (a text and the integer 1).
    const std::vector<Case> cases = {
        {std::nullopt,
         std::nullopt,
         {"Silence Notifications When Live | toggleSilenceNotifications | checked",
          "Keep Screen Awake When Live | toggleKeepAwake | checked", "---", "Follow OBS | "}},
        {false,
         std::int64_t{0},
         {"Silence Notifications When Live | toggleSilenceNotifications",
          "Keep Screen Awake When Live | toggleKeepAwake", "---", "Follow OBS | "}},
        {std::string("no"),
         std::int64_t{1},
         {"Silence Notifications When Live | toggleSilenceNotifications | checked",
          "Keep Screen Awake When Live | toggleKeepAwake | checked", "---", "Follow OBS | "}},
    };
    for (const Case& c : cases) {
        // All cases share one desktop, so an absent value has to be erased or the case before
        // would leak in.
        if (c.silence)
            desktop.preferences.values["silenceNotifications"] = *c.silence;
        else
            desktop.preferences.values.erase("silenceNotifications");
        if (c.awake)
            desktop.preferences.values["keepAwake"] = *c.awake;
        else
            desktop.preferences.values.erase("keepAwake");
        // Writing the preferences directly does not redraw the menu, so it is asked for here.
        delegate->refresh();
        EXPECT_EQ(desktop.menu().items[7].title, "Hide Desktop Icons When Live");
        EXPECT_EQ(desktop.menu().items[9].title, "Open at Login");
        EXPECT_EQ(rows(streamingMenu()), c.rows);
    }
}

TEST_F(QuietAndAwakeTest, ADesktopWithoutDoNotDisturbSaysSoInTheSubmenu) {
    InMemoryDesktop other;
    auto launched = other.launch(linuxShapedDesktop());
    // The silence row stays checked while disabled, because the mark shows the stored switch and
    // not what the desktop can do. The explaining row moves Keep Screen Awake from row 1 to row 2.
    EXPECT_EQ(
        rows(*other.menu().items[8].submenu),
        (std::vector<std::string>{
            "Silence Notifications When Live | toggleSilenceNotifications | checked | "
            "disabled",
            "This desktop's notifications can't be silenced |  | disabled",
            "Keep Screen Awake When Live | toggleKeepAwake | checked", "---", "Follow OBS | "}));
}

TEST_F(QuietAndAwakeTest, EachStreamingSwitchStoresItsNegation) {
    // Rows 0 and 1 hold only on a desktop with do-not-disturb; without it the explaining row sits
    // at 1.
    for (const auto& [row, key] : std::vector<std::pair<std::size_t, std::string>>{
             {0, "silenceNotifications"}, {1, "keepAwake"}}) {
        SCOPED_TRACE(key);
        delegate->perform(streamingMenu().items[row]);
        EXPECT_EQ(desktop.preferences.values.at(key), PreferenceValue{false});
        EXPECT_FALSE(streamingMenu().items[row].state);
        delegate->perform(streamingMenu().items[row]);
        EXPECT_EQ(desktop.preferences.values.at(key), PreferenceValue{true});
    }
    EXPECT_TRUE(desktop.events.empty()) << "nothing changes while off air";
    EXPECT_TRUE(desktop.awake.calls.empty());
}

// Every prior state comes back exactly: absent is reset, not written.
TEST_F(QuietAndAwakeTest, DoNotDisturbIsOnWhileLiveAndTheUsersOwnComesBack) {
    for (const SettingRead& before : {SettingRead{}, SettingRead{false}, SettingRead{true}}) {
        SCOPED_TRACE(before ? before->dump() : "absent");
        setDnd(before);
        desktop.events.clear();
        delegate->goLive();
        EXPECT_EQ(dndNow(), SettingRead{true});
        // Holds for all three starting values: even a setting that was on already is recorded,
        // though nothing is written for it.
        EXPECT_TRUE(delegate->journal().holds(dnd)) << "recorded while live";
        // Searches the whole log, as Go Live also logs picture changes. Starting from false the
        // event is there; starting from true it is not.
        const bool written = std::find(desktop.events.begin(), desktop.events.end(),
                                       "set channel /do-not-disturb true") != desktop.events.end();
        EXPECT_EQ(written, before != SettingRead{true}) << "a user's own on is left alone";

        delegate->endLive();
        EXPECT_FALSE(delegate->isLive());
        EXPECT_EQ(dndNow(), before);
        EXPECT_FALSE(delegate->journal().holdsAny());
    }
    EXPECT_TRUE(desktop.alerts.shown.empty());
}

TEST_F(QuietAndAwakeTest, TheUsersOwnChoiceWhileLiveIsKept) {
    delegate->goLive();
    setDnd(false); // the user turns it off, live
    // The journal has absent as the earlier value and true as Ondrala's. The setting now holds
    // false, which is not Ondrala's value, so it counts as the user's and is not reset to absent.
    delegate->endLive();
    EXPECT_EQ(dndNow(), SettingRead{false});
}

TEST_F(QuietAndAwakeTest, WithTheSwitchOffNothingIsSilencedOrHeld) {
    desktop.preferences.values["silenceNotifications"] = false;
    desktop.preferences.values["keepAwake"] = false;
    delegate->goLive();
    // Absent and not merely false: the setting was never written.
    EXPECT_EQ(dndNow(), std::nullopt);
    EXPECT_FALSE(delegate->journal().holds(dnd));
    EXPECT_TRUE(desktop.awake.calls.empty());
}

// Do-not-disturb is kept by the desktop: a crash leaves it on, and only the
// journal knows it was Ondrala's doing.
TEST_F(QuietAndAwakeTest, AfterACrashWhileLiveTheNextStartEndsLiveAndPutsItBack) {
    setDnd(false);
    delegate->goLive();
    // Dropping the delegate does not end live, so the state file and the journal stay on disk for
    // the next launch to find.
    delegate.reset();              // the process is gone without ending live
    desktop.awake.holding = false; // its connection closed, so the service let go

    auto restarted = desktop.launch(tableWithSilence());
    EXPECT_TRUE(restarted->isLive());
    EXPECT_EQ(dndNow(), SettingRead{true});
    EXPECT_TRUE(desktop.awake.holding) << "taken again at start";
    restarted->endLive();
    // The false comes from the journal on disk, as the delegate that recorded it is gone.
    EXPECT_EQ(dndNow(), SettingRead{false});
    EXPECT_FALSE(desktop.awake.holding);
}

TEST_F(QuietAndAwakeTest, TurningSilenceOffWhileLivePutsNotificationsBackAtOnce) {
    delegate->goLive();
    delegate->toggleSilenceNotifications();
    // The switch undoes its own setting and drops its record while the rest of the session goes
    // on. Switching it on again records the earlier value afresh, so End Live still ends at
    // absent.
    EXPECT_EQ(dndNow(), std::nullopt);
    EXPECT_FALSE(delegate->journal().holds(dnd));
    EXPECT_TRUE(delegate->isLive());
    delegate->toggleSilenceNotifications();
    EXPECT_EQ(dndNow(), SettingRead{true});
    delegate->endLive();
    EXPECT_EQ(dndNow(), std::nullopt);
}

TEST_F(QuietAndAwakeTest, ASilenceThatCannotBeSetIsToldAndTheSessionStaysLive) {
    // The failure starts only when do-not-disturb is about to be written, so the reads and writes
    // before it succeed and going live gets that far.
    desktop.screens.onWrite = [this](const SettingAddress& address) {
        if (address == dnd)
            desktop.screens.serviceFailure = "notifyd does not answer";
    };
    delegate->goLive();
    desktop.screens.serviceFailure.reset();
    EXPECT_TRUE(delegate->isLive());
    EXPECT_TRUE(desktop.alerts.shown.empty()) << "told after the command, not inside it";
    // Advancing by zero runs what is already due, which is how the postponed alert gets shown.
    desktop.clock.advance(std::chrono::milliseconds(0));
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0].first, "Couldn't silence notifications");
    EXPECT_NE(desktop.alerts.shown[0].second.find("notifyd does not answer"), std::string::npos);
}

TEST_F(QuietAndAwakeTest, TheScreenIsHeldAwakeWhileLiveOnlyAndAsTheSwitchSays) {
    delegate->goLive();
    EXPECT_EQ(desktop.awake.calls, std::vector<std::string>{"hold Live streaming"});
    EXPECT_TRUE(delegate->isKeepingAwake());
    // Off and on again while live gives a release and a second hold, so four calls are expected in
    // all.
    delegate->toggleKeepAwake();
    delegate->toggleKeepAwake();
    delegate->endLive();
    EXPECT_EQ(desktop.awake.calls, (std::vector<std::string>{"hold Live streaming", "release",
                                                             "hold Live streaming", "release"}));
    EXPECT_FALSE(desktop.awake.holding);
}

// Still live after a failed End Live: the screen must stay on.
TEST_F(QuietAndAwakeTest, AnEndLiveThatFailsKeepsTheScreenAwake) {
    delegate->goLive();
    // Set only after going live, so that it is the restore that fails and not the start.
    desktop.screens.serviceFailure = "xfconfd does not answer";
    delegate->endLive();
    EXPECT_TRUE(delegate->isLive());
    EXPECT_TRUE(desktop.awake.holding);
    desktop.screens.serviceFailure.reset();
    delegate->endLive();
    EXPECT_FALSE(desktop.awake.holding);
}

TEST_F(QuietAndAwakeTest, ASessionWithNoInhibitorSaysTheScreenMayBlank) {
    // With no service on offer there is nothing to hold the screen with; the session goes live all
    // the same, and both the header and the tooltip carry the warning.
    desktop.awake.offered.clear();
    delegate->goLive();
    EXPECT_EQ(desktop.menu().items[0].title,
              "\u25CF LIVE \u2014 Dark Grey backdrop \u00B7 screen may blank");
    EXPECT_EQ(desktop.button().toolTip, "Ondrala is ON (Dark Grey) \u2014 screen may blank");

    // A service that answers later: the menu is drawn again with it.
    desktop.awake.offered = {"org.gnome.SessionManager"};
    // Changing the offered list tells nobody, so the test calls the callback itself. The assertion
    // ends the test first if the delegate has not set one.
    ASSERT_TRUE(desktop.awake.onChange);
    desktop.awake.onChange();
    EXPECT_EQ(desktop.menu().items[0].title, "\u25CF LIVE \u2014 Dark Grey backdrop");
    EXPECT_EQ(desktop.button().toolTip, "Ondrala is ON (Dark Grey)");
}

// Go Live writes its record once, do-not-disturb included.
TEST_F(QuietAndAwakeTest, DoNotDisturbIsRecordedInGoLivesOneWrite) {
    int writesOfTheJournal = 0;
    desktop.screens.onWrite = [&](const SettingAddress&) {
        // By the first change, everything is recorded already.
        if (writesOfTheJournal++ == 0) {
            EXPECT_TRUE(delegate->journal().holds(dnd));
        }
    };
    delegate->goLive();
    // Without a single change the check inside the hook would never run, and the test would pass
    // having proved nothing.
    EXPECT_GT(writesOfTheJournal, 0);
}

// Plasma's kind: a hold on the notification service, given back at End
// Live, by the switch, and by a crash (taken again at the restart).
TEST(QuietAndAwakeHold, ANotificationHoldIsTakenWhileLiveOnlyAndAgainAfterACrash) {
    InMemoryDesktop desktop;
    desktop.screens.add("Virtual-0", "/home/ana/a.png");
    // Keeps each value the callback gets, in order. The callback holds a reference to it, so it is
    // declared before the delegates and outlives them.
    std::vector<bool> holds;
    // Plasma's whole kind: the icons under a cover, nothing of theirs journaled.
    DesktopCapabilities table = linuxShapedDesktop();
    table.icons = IconsByCover{[](std::optional<Color>) { return Status::success(); }};
    table.silence = NotificationHold{[&holds](bool on) { holds.push_back(on); }};

    auto delegate = desktop.launch(table);
    // A hold counts as a way to silence, so the row is enabled just as with the setting kind.
    EXPECT_TRUE(delegate->buildMenu().items[8].submenu->items[0].enabled);
    delegate->goLive();
    delegate->toggleSilenceNotifications();
    delegate->toggleSilenceNotifications();
    desktop.screens.serviceFailure = "plasmashell does not answer";
    delegate->endLive(); // fails: still live, still silenced
    desktop.screens.serviceFailure.reset();
    // Go Live gives true and the two toggles give false, then true. The failed End Live adds
    // nothing, so the hold is kept.
    EXPECT_EQ(holds, (std::vector<bool>{true, false, true}));
    for (const auto& entry : delegate->journal().entries())
        EXPECT_TRUE(entry.address.group == "picture" || entry.address.group == "fill")
            << "a hold is not journaled: " << entry.address.describe();

    delegate.reset(); // a crash: the service let go with the connection
    // Cleared so that the list below shows the restarted app alone: true from its launch, false
    // from its End Live.
    holds.clear();
    auto restarted = desktop.launch(table);
    ASSERT_TRUE(restarted->isLive());
    restarted->endLive();
    EXPECT_EQ(holds, (std::vector<bool>{true, false}));
}
