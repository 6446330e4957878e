#include "session/RestoreJournal.h"
#include "session/AtomicFile.h"
#include "session/LiveState.h"
#include "tests/support/InMemoryDesktop.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

const SettingAddress setting{"fake", "notifications", "do-not-disturb"};

struct JournalOnMemoryDesktop {
    TempDir temp;
    EventLog events;
    FakeScreens settings{events};
    std::filesystem::path file = temp.path() / "restore-journal.json";
    RestoreJournal journal{settings, [this] { return std::optional(file); }};

    SettingRead value() { return settings.read({setting}).valueOr({std::nullopt})[0]; }
};

struct RuleCase {
    const char* what;
    SettingRead user;               // before Ondrala's first change
    std::vector<SettingValue> ours; // what Ondrala sets, in order
    SettingRead whileLive;          // what the user sets meanwhile, if anything
    SettingRead after;              // after the restore
    EventLog restoreEvents;
};

TEST(RestoreJournal, PutsBackWhatTheUserHad) {
    const RuleCase cases[] = {
        {"the user's value comes back",
         "off",
         {"on"},
         std::nullopt,
         "off",
         {"set notifications do-not-disturb off"}},
        {"an absent setting is reset, not written",
         std::nullopt,
         {"on"},
         std::nullopt,
         std::nullopt,
         {"reset notifications do-not-disturb"}},
        {"the first before-value is the user's",
         "off",
         {"on", "louder"},
         std::nullopt,
         "off",
         {"set notifications do-not-disturb off"}},
        {"a change of the user's while live stays", "off", {"on"}, "mine", "mine", {}},
        {"already as Ondrala wants it: nothing to undo", "on", {"on"}, std::nullopt, "on", {}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        JournalOnMemoryDesktop desktop;
        if (c.user)
            desktop.settings.values[setting] = *c.user;
        for (const SettingValue& value : c.ours)
            ASSERT_TRUE(desktop.journal.apply({{setting, value}}));
        EXPECT_EQ(desktop.value(), SettingRead(c.ours.back()));
        if (c.whileLive)
            desktop.settings.values[setting] = *c.whileLive;
        desktop.events.clear();

        EXPECT_TRUE(desktop.journal.restore());
        EXPECT_EQ(desktop.value(), c.after);
        EXPECT_EQ(desktop.events, c.restoreEvents);
        EXPECT_FALSE(desktop.journal.holdsAny());
        EXPECT_FALSE(std::filesystem::exists(desktop.file)) << "nothing left to keep";
    }
}

// Recorded before the desktop sees the change, in one write for a whole step,
// readable only by the user.
TEST(RestoreJournal, IsWrittenOnceBeforeTheChangesAndPrivately) {
    JournalOnMemoryDesktop desktop;
    const SettingAddress other{"fake", "icons", "style"};
    desktop.settings.values[other] = 2;
    std::vector<std::size_t> recordedAtEachWrite;
    desktop.settings.onWrite = [&](const SettingAddress&) {
        recordedAtEachWrite.push_back(desktop.journal.entries().size());
    };
    ASSERT_TRUE(desktop.journal.apply({{setting, true}, {other, 0}}));
    EXPECT_EQ(recordedAtEachWrite, (std::vector<std::size_t>{2, 2}));
    struct stat after {};
    ASSERT_EQ(::stat(desktop.file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_EQ(desktop.journal.entries(),
              (std::vector<RestoreJournal::Entry>{{setting, std::nullopt, true}, {other, 2, 0}}));

    // Nothing to set: the file is not written again.
    struct stat unchanged {};
    ASSERT_TRUE(desktop.journal.apply({{setting, true}}));
    ASSERT_EQ(::stat(desktop.file.c_str(), &unchanged), 0);
    EXPECT_EQ(unchanged.st_ino, after.st_ino);
}

TEST(RestoreJournal, WithoutAReadOrARecordNothingChanges) {
    JournalOnMemoryDesktop unreadable;
    unreadable.settings.serviceFailure = "Did not receive a reply";
    EXPECT_EQ(unreadable.journal.apply({{setting, true}}).description(), "Did not receive a reply");
    EXPECT_TRUE(unreadable.events.empty());

    JournalOnMemoryDesktop damaged;
    std::ofstream(damaged.file) << "{\"entries\": [ {\"store\": ";
    EXPECT_EQ(damaged.journal.apply({{setting, true}}).description(),
              "The restore journal " + damaged.file.string() + " is damaged.");
    EXPECT_TRUE(damaged.events.empty());
    EXPECT_EQ(readWholeFile(damaged.file), "{\"entries\": [ {\"store\": ") << "kept as it was";
    EXPECT_TRUE(damaged.journal.holdsAny()) << "a damaged journal is not an empty one";
}

TEST(RestoreJournal, WhatCannotBePutBackStaysForTheNextTry) {
    JournalOnMemoryDesktop desktop;
    desktop.settings.values[setting] = false;
    ASSERT_TRUE(desktop.journal.apply({{setting, true}}));
    desktop.settings.serviceFailure = "Did not receive a reply";
    const Status failed = desktop.journal.restore();
    EXPECT_EQ(failed.description(),
              "The desktop's settings could not be read: Did not receive a reply");
    EXPECT_TRUE(desktop.journal.holds(setting));

    desktop.settings.serviceFailure.reset();
    EXPECT_TRUE(desktop.journal.restore());
    EXPECT_EQ(desktop.value(), SettingRead(false));
    EXPECT_FALSE(desktop.journal.holdsAny());
}

// What an earlier version kept (the user's values only) joins the journal,
// with what the setting holds now as Ondrala's value.
TEST(RestoreJournal, AdoptsAnEarlierRecord) {
    JournalOnMemoryDesktop desktop;
    desktop.settings.values[setting] = "backdrop";
    const SettingAddress untouched{"fake", "x", "never-set"};
    ASSERT_TRUE(desktop.journal.adopt({{setting, "mine"}, {untouched, "other"}}));
    EXPECT_EQ(desktop.journal.entries(),
              (std::vector<RestoreJournal::Entry>{{setting, "mine", "backdrop"}}));
    EXPECT_TRUE(desktop.journal.restore());
    EXPECT_EQ(desktop.value(), SettingRead("mine"));
}

// ---- The journal in going live and ending live ----

class JournaledSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        desktop.screens.add("DUMMY0", "/home/ana/left.jpg");
        desktop.screens.add("DUMMY1", "/home/ana/right.png");
        table.icons = IconsBySetting{SettingChange{iconStyle, 0}, 2, {}};
        table.streamingApp.nameFragment = "OBS";
        desktop.screens.values[iconStyle] = 1;
        delegate = desktop.launch(table);
    }
    const SettingAddress iconStyle{"fake", "icons", "style"};
    InMemoryDesktop desktop;
    DesktopCapabilities table;
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(JournaledSessionTest, ASettingsServiceThatFailsAtEndLiveKeepsTheSessionLive) {
    auto browser = desktop.workspace.add("Browser");
    std::vector<bool> upkeep;
    std::get<IconsBySetting>(table.icons).upkeep = [&](bool visible) { upkeep.push_back(visible); };
    delegate = desktop.launch(table);
    delegate->toggleLive();
    desktop.clock.advance(std::chrono::milliseconds(1500));
    ASSERT_TRUE(browser->isHidden());
    desktop.screens.serviceFailure = "Did not receive a reply";
    delegate->toggleLive();

    // Still on air: nothing of the user's shows, and the desktop's icon
    // upkeep is not run for a change that was not made.
    EXPECT_TRUE(browser->isHidden());
    EXPECT_EQ(upkeep, std::vector<bool>{false});

    EXPECT_TRUE(delegate->isLive()) << "the state file stays";
    EXPECT_TRUE(delegate->journal().holdsAny());
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0].first, "Couldn't end live");
    EXPECT_EQ(desktop.alerts.shown[0].second,
              "The desktop's settings could not be read: Did not receive a reply\n\nOndrala stays "
              "live. Choose End Live again to finish putting the desktop back.");
    EXPECT_EQ(desktop.button().toolTip, "Ondrala is ON (Dark Grey)");

    // The service answers again: the next End Live finishes the job.
    desktop.screens.serviceFailure.reset();
    delegate->toggleLive();
    EXPECT_FALSE(delegate->isLive());
    EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, "/home/ana/left.jpg");
    EXPECT_EQ(desktop.screens.byName("DUMMY1").picture, "/home/ana/right.png");
    EXPECT_EQ(desktop.screens.values[iconStyle], 1) << "the user's own icon style";
    EXPECT_FALSE(delegate->journal().holdsAny());
    EXPECT_FALSE(browser->isHidden());
    EXPECT_EQ(upkeep, (std::vector<bool>{false, true}));
}

TEST_F(JournaledSessionTest, QuitWithARestoreLeftUndoneAsksNothingAndKeepsTheRecord) {
    delegate->toggleLive();
    desktop.screens.serviceFailure = "Did not receive a reply";
    delegate->quit();
    EXPECT_EQ(desktop.application.terminations, 1);
    EXPECT_TRUE(desktop.alerts.shown.empty());
    EXPECT_TRUE(std::filesystem::exists(desktop.stateFile()));

    // The next start shows live and ends it from the journal.
    desktop.screens.serviceFailure.reset();
    auto next = desktop.launch(table);
    EXPECT_TRUE(next->isBlinking());
    next->toggleLive();
    EXPECT_FALSE(next->isLive());
    EXPECT_EQ(desktop.screens.byName("DUMMY1").picture, "/home/ana/right.png");
    EXPECT_EQ(desktop.screens.values[iconStyle], 1);
}

// A restart after a crash, with the backdrop changed while live and a screen
// unplugged: everything recorded comes back, the unplugged screen's too.
TEST_F(JournaledSessionTest, AfterACrashTheNextStartEndsLiveFromTheJournal) {
    delegate->toggleLive();
    desktop.preferences.values["color"] = std::string("Navy");
    ASSERT_TRUE(delegate->applyBackdrop()); // as choosing a colour while live does
    FakeScreen unplugged = desktop.screens.all.back();
    desktop.screens.all.pop_back();
    delegate.reset(); // killed

    auto next = desktop.launch(table);
    desktop.screens.all.push_back(unplugged); // its settings are there without it
    next->toggleLive();
    EXPECT_FALSE(next->isLive());
    EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, "/home/ana/left.jpg");
    EXPECT_EQ(desktop.screens.byName("DUMMY1").picture, "/home/ana/right.png");
    EXPECT_EQ(desktop.screens.values[iconStyle], 1);
}

// A session begun by an earlier version whose icon switch was another setting
// (Cinnamon's show-desktop-icons, before nemo's desktop-layout), ended after
// the upgrade: that switch gets the user's own value back from the journal,
// with the pictures in one step, even a value that looks like "hidden" (a
// user who keeps the icons off), and the new switch is left alone.
TEST_F(JournaledSessionTest, AnEarlierVersionsIconSwitchComesBackAfterAnUpgrade) {
    const SettingAddress oldSwitch{"fake", "icons", "shown"};
    const SettingAddress layout{"fake", "icons", "layout"};
    for (const bool usersOwn : {true, false}) {
        SCOPED_TRACE(usersOwn ? "icons on" : "icons kept off by the user");
        desktop.screens.values[oldSwitch] = usersOwn;
        desktop.screens.values[layout] = "mine";
        DesktopCapabilities earlier = table;
        earlier.icons = IconsBySetting{SettingChange{oldSwitch, false}, true, {}};
        delegate = desktop.launch(earlier);
        delegate->toggleLive();
        ASSERT_EQ(desktop.screens.values[oldSwitch], false);
        ASSERT_TRUE(delegate->journal().holds(oldSwitch));
        delegate.reset(); // the upgrade

        std::vector<bool> upkeep;
        DesktopCapabilities now = table;
        now.icons = IconsBySetting{SettingChange{layout, "none"}, true,
                                   [&](bool visible) { upkeep.push_back(visible); },
                                   SettingChange{oldSwitch, false}};
        auto upgraded = desktop.launch(now);
        EXPECT_TRUE(upgraded->isLive());
        upgraded->toggleLive();
        EXPECT_FALSE(upgraded->isLive());
        EXPECT_EQ(desktop.screens.values[oldSwitch], usersOwn);
        EXPECT_EQ(desktop.screens.values[layout], "mine");
        EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, "/home/ana/left.jpg");
        EXPECT_EQ(desktop.screens.byName("DUMMY1").picture, "/home/ana/right.png");
        EXPECT_FALSE(upgraded->journal().holdsAny());
        EXPECT_EQ(upkeep, std::vector<bool>{true});
    }
}

// Go Live writes the journal once: every picture's and the icon setting's
// entries are on disk before the first change reaches the desktop.
TEST_F(JournaledSessionTest, GoLiveRecordsEverythingBeforeItsFirstChange) {
    std::vector<std::size_t> recorded;
    desktop.screens.onWrite = [&](const SettingAddress&) {
        recorded.push_back(delegate->journal().entries().size());
    };
    delegate->toggleLive();
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.front(), 5u) << "two screens' picture and fill, and the icons";
    EXPECT_EQ(desktop.screens.values[iconStyle], 0);
}

// The state file and the journal go to disk in one step: at the first change
// both are there, the state file whole.
TEST_F(JournaledSessionTest, GoLiveHasTheStateFileOnDiskWithTheJournalBeforeItsFirstChange) {
    std::vector<std::optional<LiveState>> states;
    desktop.screens.onWrite = [&](const SettingAddress&) {
        const auto text = readWholeFile(desktop.stateFile());
        states.push_back(text ? decodeLiveState(*text) : std::nullopt);
    };
    delegate->toggleLive();
    ASSERT_FALSE(states.empty());
    ASSERT_TRUE(states.front());
    EXPECT_EQ(states.front()->wallpapers.size(), 2u);
    EXPECT_TRUE(states.front()->hidIcons);
}

// A crash after Go Live renamed its state file but before it renamed the
// journal (nothing changed on the desktop yet): the next start is live, and
// its End Live leaves every setting as the user had it.
TEST_F(JournaledSessionTest, ACrashBetweenGoLivesTwoRenamesLeavesADesktopEndLiveLeavesAlone) {
    std::optional<std::string> stateAtFirstChange;
    desktop.screens.onWrite = [&](const SettingAddress&) {
        if (!stateAtFirstChange)
            stateAtFirstChange = readWholeFile(desktop.stateFile());
    };
    const auto before = desktop.screens.values;
    delegate->toggleLive();
    delegate->toggleLive();
    ASSERT_FALSE(delegate->isLive());
    ASSERT_TRUE(stateAtFirstChange);
    desktop.screens.onWrite = {};
    delegate.reset();

    // What the disk holds after such a crash: the new state file, no journal.
    ASSERT_TRUE(writeFileAtomically(desktop.stateFile(), *stateAtFirstChange).ok());
    ASSERT_FALSE(std::filesystem::exists(desktop.supportDir() / "restore-journal.json"));
    auto next = desktop.launch(table);
    EXPECT_TRUE(next->isLive());
    next->toggleLive();
    EXPECT_FALSE(next->isLive());
    EXPECT_TRUE(desktop.alerts.shown.empty());
    EXPECT_EQ(desktop.screens.values, before);
    EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, "/home/ana/left.jpg");
    EXPECT_EQ(desktop.screens.byName("DUMMY1").picture, "/home/ana/right.png");
    EXPECT_EQ(desktop.screens.values[iconStyle], 1);
}

// End Live puts back the pictures and the icon setting in one step; a picture
// that cannot be put back keeps the icons hidden and recorded, and the next
// End Live puts back both.
TEST_F(JournaledSessionTest, APictureThatCannotBePutBackKeepsTheIconsHiddenUntilTheNextEndLive) {
    std::vector<bool> upkeep;
    std::get<IconsBySetting>(table.icons).upkeep = [&](bool visible) { upkeep.push_back(visible); };
    delegate = desktop.launch(table);
    delegate->toggleLive();
    ASSERT_EQ(desktop.screens.values[iconStyle], 0);
    desktop.screens.byName("DUMMY1").setFails = true;
    delegate->toggleLive();

    EXPECT_TRUE(delegate->isLive());
    EXPECT_EQ(desktop.screens.values[iconStyle], 0) << "icons stay hidden while live";
    EXPECT_TRUE(delegate->journal().holds(iconStyle));
    EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, "/home/ana/left.jpg");
    EXPECT_EQ(upkeep, std::vector<bool>{false});
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_NE(desktop.alerts.shown[0].second.find("screen refuses pictures"), std::string::npos)
        << desktop.alerts.shown[0].second;

    desktop.screens.byName("DUMMY1").setFails = false;
    delegate->toggleLive();
    EXPECT_FALSE(delegate->isLive());
    EXPECT_EQ(desktop.screens.byName("DUMMY1").picture, "/home/ana/right.png");
    EXPECT_EQ(desktop.screens.values[iconStyle], 1);
    EXPECT_FALSE(delegate->journal().holdsAny());
    EXPECT_EQ(upkeep, (std::vector<bool>{false, true}));
}

TEST_F(JournaledSessionTest, ASettingThatCannotBeSetUndoesGoLive) {
    desktop.screens.byName("DUMMY1").setFails = true;
    delegate->toggleLive();
    EXPECT_FALSE(delegate->isLive());
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0].first, "Couldn't go live");
    EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, "/home/ana/left.jpg");
    EXPECT_FALSE(desktop.screens.byName("DUMMY0").options);
    EXPECT_EQ(desktop.screens.values[iconStyle], 1) << "icons never hidden";
    EXPECT_FALSE(delegate->journal().holdsAny());
}

// A monitor plugged in while live gets the backdrop soon after the desktop
// tells of it, its own picture recorded first; one the user changes while live
// keeps the user's choice.
TEST_F(JournaledSessionTest, AScreenPluggedInWhileLiveGetsTheBackdropAndItsPictureBack) {
    delegate->toggleLive();
    const std::string backdrop = desktop.screens.byName("DUMMY0").picture.value();
    desktop.screens.add("HDMI-1", "/home/ana/third.jpg");
    desktop.screens.byName("DUMMY0").picture = "/home/ana/chosen-while-live.png";
    desktop.changes.fire();
    desktop.clock.advance(LiveScreenWatch::checksAfterChange.back());
    EXPECT_EQ(desktop.screens.byName("HDMI-1").picture, backdrop);
    EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, "/home/ana/chosen-while-live.png")
        << "a setting recorded already is left alone";

    delegate->toggleLive();
    EXPECT_FALSE(delegate->isLive());
    EXPECT_EQ(desktop.screens.byName("HDMI-1").picture, "/home/ana/third.jpg");
    EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, "/home/ana/chosen-while-live.png");
    EXPECT_EQ(desktop.screens.byName("DUMMY1").picture, "/home/ana/right.png");
    EXPECT_FALSE(delegate->isWatchingScreens());
}

TEST_F(JournaledSessionTest, TemporaryFilesLeftByAKillInsideAWriteGoAtStart) {
    const auto dir = desktop.supportDir();
    std::filesystem::create_directories(dir);
    std::ofstream(dir / ".live-state.json.tmp-123-0") << "half";
    std::ofstream(dir / ".restore-journal.json.tmp-123-1") << "half";
    std::ofstream(dir / "notes.tmp-1") << "not ours";
    auto next = desktop.launch(table);
    EXPECT_FALSE(std::filesystem::exists(dir / ".live-state.json.tmp-123-0"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".restore-journal.json.tmp-123-1"));
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.tmp-1"));
}

} // namespace
