#include "session/AtomicFile.h"
#include "session/LiveState.h"
#include "tests/support/InMemoryDesktop.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;
using namespace std::chrono_literals;

namespace {

const std::string hideIconsDefaults =
    "run /usr/bin/defaults write com.apple.finder CreateDesktop -bool false";
const std::string showIconsDefaults =
    "run /usr/bin/defaults write com.apple.finder CreateDesktop -bool true";
const std::string killFinder = "run /usr/bin/killall Finder";
const std::string openEcamm = "run /usr/bin/open -a Ecamm Live";

// The session as the program first had it on macOS: the icons hidden by the
// Finder's commands.
class LiveSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        desktop.screens.add("DUMMY0", "/home/ana/Pictures/left.jpg");
        desktop.screens.add("DUMMY1", "/home/ana/Pictures/right.png");
        desktop.workspace.add("Finder");
        desktop.workspace.add("Ecamm Live");
        desktop.workspace.add("Safari");
        desktop.workspace.add("Menu Helper", ActivationPolicy::Accessory);
        desktop.workspace.add("Ondrala", ActivationPolicy::Regular, false, desktop.processInfo.pid);
        desktop.workspace.add(std::nullopt);
        desktop.workspace.add("ecamm live notes");
        delegate = desktop.launch(macDesktop());
    }

    std::optional<LiveState> savedState() {
        const auto text = readWholeFile(desktop.stateFile());
        return text ? decodeLiveState(*text) : std::nullopt;
    }
    std::string backdrop(const std::string& hex = "2B2B2B") {
        return (desktop.supportDir() / ("backdrop-" + hex + ".png")).string();
    }
    void writeState(const std::string& text) {
        std::filesystem::create_directories(desktop.supportDir());
        std::ofstream(desktop.stateFile()) << text;
    }

    InMemoryDesktop desktop;
    std::shared_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(LiveSessionTest, GoingLiveSavesThePicturesThenChangesTheDesktopInOrder) {
    delegate->toggleLive();

    EXPECT_EQ(savedState(), (LiveState{{{"DUMMY0", "/home/ana/Pictures/left.jpg"},
                                        {"DUMMY1", "/home/ana/Pictures/right.png"}},
                                       true,
                                       {"DUMMY0", "DUMMY1"}}));
    EXPECT_EQ(desktop.events,
              (EventLog{"picture screen1 " + backdrop(), "fill screen1 #2B2B2B",
                        "picture screen2 " + backdrop(), "fill screen2 #2B2B2B", hideIconsDefaults,
                        killFinder, "activate Ecamm Live all-windows"}));
    EXPECT_TRUE(delegate->isLive());
    EXPECT_EQ(desktop.button().toolTip, "Ondrala is ON (Dark Grey)");
    EXPECT_EQ(desktop.menu().items[2].title, "End Live (restore desktop)");
}

// A second start of a running streaming app puts its "already running"
// dialog on air: only a streaming app that is not running is opened.
TEST(GoingLive, OpensTheStreamingAppOnlyWhenItIsNotRunning) {
    struct Case {
        std::vector<std::string> running;
        EventLog expected;
    };
    const Case cases[] = {
        {{"Safari"}, {openEcamm}},
        {{"Safari", "Ecamm Live"}, {"activate Ecamm Live all-windows"}},
        {{"ecamm live notes"}, {openEcamm}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.running));
        InMemoryDesktop desktop;
        desktop.preferences.values["hideIcons"] = false;
        for (const auto& name : c.running)
            desktop.workspace.add(name);
        auto delegate = desktop.launch();
        delegate->toggleLive();
        EXPECT_EQ(desktop.events, c.expected);
        EXPECT_TRUE(delegate->isLive());
    }
}

// The streaming application's command is run as the table says: with its
// output discarded where the application would inherit it (OBS through
// `gio launch`), while the icon commands keep theirs.
TEST(GoingLive, RunsTheOpenCommandWithTheOutputTheTableGivesIt) {
    InMemoryDesktop desktop;
    DesktopCapabilities table = macDesktop();
    table.streamingApp.open = {"/usr/bin/gio", {"launch", "obs.desktop"}, ToolOutput::Discarded};
    auto delegate = desktop.launch(table);
    delegate->toggleLive();
    ASSERT_TRUE(delegate->isLive());
    std::vector<ToolCommand> expected = macDesktopToolTable().hideIcons;
    expected.push_back(table.streamingApp.open);
    EXPECT_EQ(desktop.tools.runs, expected);
    for (const ToolCommand& icons : macDesktopToolTable().hideIcons)
        EXPECT_EQ(icons.output, ToolOutput::Shared);
}

// Where pictures cannot be changed, Go Live says so once a run, and the
// header claims no backdrop.
TEST_F(LiveSessionTest, WherePicturesStayTheUserIsToldOnceAndNoBackdropIsClaimed) {
    desktop.screens.picturesStay = "Ondrala can't change the desktop picture on KDE";
    delegate->toggleLive();
    EXPECT_TRUE(delegate->isLive());
    EXPECT_EQ(desktop.menu().items[0].title, "\u25CF LIVE \u2014 desktop picture unchanged");
    delegate->toggleLive();
    delegate->toggleLive();
    EXPECT_EQ(desktop.alerts.shown, (std::vector<std::pair<std::string, std::string>>{
                                        {"The desktop picture stays",
                                         "Ondrala can't change the desktop picture on KDE"}}));
}

TEST_F(LiveSessionTest, OtherApplicationsAreHiddenOneAndAHalfSecondsLater) {
    delegate->toggleLive();
    desktop.events.clear();
    desktop.clock.advance(1499ms);
    EXPECT_TRUE(desktop.events.empty());
    desktop.clock.advance(1ms);
    // Not the streaming app, not an accessory, not the program itself; a
    // regular app without a name and one that has the fragment only in lower
    // case are hidden.
    EXPECT_EQ(desktop.events,
              (EventLog{"hide Finder", "hide Safari", "hide <pid 1004>", "hide ecamm live notes",
                        "activate Ecamm Live all-windows"}));
}

TEST_F(LiveSessionTest, OptionsOffSkipIconsAndHidingAndAreRecorded) {
    desktop.preferences.values["hideIcons"] = false;
    desktop.preferences.values["hideApps"] = false;
    delegate->toggleLive();
    EXPECT_EQ(savedState()->hidIcons, false);
    EXPECT_TRUE(desktop.tools.runs.empty()) << "the running streaming app is only brought forward";
    EXPECT_EQ(desktop.clock.pendingTasks(), 0u);

    // Turning the option on while live does not make ending show the icons.
    desktop.preferences.values["hideIcons"] = true;
    desktop.events.clear();
    delegate->toggleLive();
    for (const auto& e : desktop.events)
        EXPECT_EQ(e.find("defaults"), std::string::npos) << e;
}

TEST_F(LiveSessionTest, ScreensWithoutPictureAreLeftOutAndALaterSameIdWins) {
    desktop.screens.add("DUMMY2", std::nullopt);
    desktop.screens.add("DUMMY0", "/later/same-name.png");
    delegate->toggleLive();
    EXPECT_EQ(savedState()->wallpapers,
              (std::map<std::string, std::string>{{"DUMMY0", "/later/same-name.png"},
                                                  {"DUMMY1", "/home/ana/Pictures/right.png"}}));
}

TEST_F(LiveSessionTest, EndingLivePutsEverythingBackAndDeletesTheFile) {
    desktop.workspace.add("Already Hidden", ActivationPolicy::Regular, /*hidden=*/true);
    delegate->toggleLive();
    desktop.clock.advance(1500ms);
    desktop.preferences.values["hideIcons"] = false; // recorded value counts, not this
    desktop.events.clear();

    delegate->toggleLive();
    // The last changed goes back first: each screen's look before its
    // picture (the fill was absent, so it is reset).
    EXPECT_EQ(desktop.events,
              (EventLog{"reset fill screen2", "picture screen2 /home/ana/Pictures/right.png",
                        "reset fill screen1", "picture screen1 /home/ana/Pictures/left.jpg",
                        showIconsDefaults, killFinder, "unhide Finder", "unhide Safari",
                        "unhide <pid 1004>", "unhide ecamm live notes", "unhide Already Hidden"}));
    EXPECT_FALSE(desktop.screens.byName("DUMMY0").options) << "restored without options";
    EXPECT_FALSE(std::filesystem::exists(desktop.stateFile()));
    EXPECT_FALSE(delegate->isLive());
    EXPECT_EQ(desktop.button().toolTip, "Ondrala is off");
    EXPECT_EQ(desktop.menu().items[2].title, "Go Live");
}

// Ending live never writes a screen Ondrala did not change: it would lose
// that screen's own picture.
TEST_F(LiveSessionTest, AScreenAttachedWhileLiveKeepsItsOwnPicture) {
    delegate->toggleLive();
    desktop.screens.add("HDMI-1", "/whatever.png");
    desktop.events.clear();
    delegate->toggleLive();
    EXPECT_EQ(desktop.screens.byName("HDMI-1").picture, "/whatever.png");
    for (const auto& event : desktop.events)
        EXPECT_EQ(event.find("screen3"), std::string::npos) << event;
    EXPECT_FALSE(delegate->isLive());
}

TEST_F(LiveSessionTest, AnEmptyRecordChangesNoPicture) {
    writeState(R"({"wallpapers":{},"hidIcons":false})");
    desktop.events.clear();
    delegate->toggleLive();
    EXPECT_EQ(desktop.events, EventLog{});
    EXPECT_FALSE(delegate->isLive());
}

TEST_F(LiveSessionTest, AnUnreadableOrUndecodableFileStillShowsIconsUnhidesAndDeletes) {
    for (const std::string& bad : {std::string("{\"wallpapers\":{\"DUMMY0\":\"/x\"}}"),
                                   std::string("garbage"), std::string("")}) {
        SCOPED_TRACE("file '" + bad + "'");
        (void)desktop.workspace.apps[2]->hide();
        writeState(bad);
        desktop.events.clear();
        delegate->toggleLive();
        EXPECT_EQ(desktop.events, (EventLog{showIconsDefaults, killFinder, "unhide Safari"}));
        EXPECT_FALSE(std::filesystem::exists(desktop.stateFile()));
        EXPECT_EQ(desktop.button().toolTip, "Ondrala is off");
    }
    // A directory in place of the file is live, and ending clears it too.
    std::filesystem::create_directories(desktop.stateFile() / "inner");
    EXPECT_TRUE(delegate->isLive());
    delegate->toggleLive();
    EXPECT_FALSE(delegate->isLive());
}

TEST_F(LiveSessionTest, ALaunchWhileLiveShowsLiveAndTouchesNothing) {
    writeState(R"({"wallpapers":{"DUMMY0":"\/a.png"},"hidIcons":true})");
    desktop.events.clear();
    auto again = desktop.launch(macDesktop());
    EXPECT_EQ(desktop.button().toolTip, "Ondrala is ON (Dark Grey)");
    EXPECT_EQ(desktop.button().title.text, " LIVE");
    EXPECT_TRUE(desktop.events.empty());
    EXPECT_TRUE(again->isBlinking());
}

// Going live without a record would lose the user's pictures for good.
TEST_F(LiveSessionTest, WhenTheRecordCannotBeWrittenNothingIsChangedAndTheUserIsTold) {
    std::filesystem::remove_all(desktop.supportDir());
    std::ofstream(desktop.supportDir()) << "a file in the way";
    desktop.events.clear();
    delegate->toggleLive();

    EXPECT_TRUE(desktop.events.empty()) << "no picture, no tool, no app touched";
    EXPECT_EQ(desktop.clock.pendingTasks(), 0u);
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0].first, "Couldn't go live");
    EXPECT_NE(desktop.alerts.shown[0].second.find("Not a directory"), std::string::npos)
        << desktop.alerts.shown[0].second;
    EXPECT_EQ(desktop.button().toolTip, "Ondrala is off");
    EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, "/home/ana/Pictures/left.jpg");
}

TEST_F(LiveSessionTest, WhenAPictureCannotBeRecordedNothingIsChanged) {
    desktop.screens.byName("DUMMY1").picture = "/home/ana/\xff\xfe.png";
    desktop.events.clear();
    delegate->toggleLive();
    EXPECT_TRUE(desktop.events.empty());
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0].first, "Couldn't go live");
    EXPECT_FALSE(delegate->isLive());
}

// A picture that cannot be read (the settings service not answering) is not
// a screen without a picture: replacing it would lose it for good.
TEST_F(LiveSessionTest, WhenAPictureCannotBeReadNothingIsChanged) {
    desktop.screens.byName("DUMMY1").lookupFailure = "Did not receive a reply";
    desktop.events.clear();
    delegate->toggleLive();
    EXPECT_TRUE(desktop.events.empty());
    EXPECT_FALSE(delegate->isLive());
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0].first, "Couldn't go live");
    EXPECT_EQ(desktop.alerts.shown[0].second,
              "The desktop picture of DUMMY1 could not be read: Did not receive a reply");
}

TEST(LiveSessionWithoutHome, GoingLiveIsRefusedWithTheReason) {
    InMemoryDesktop desktop;
    desktop.supportLocation.base.reset();
    desktop.screens.add("DUMMY0", "/a.png");
    auto delegate = desktop.launch();
    EXPECT_FALSE(delegate->isLive());
    delegate->toggleLive();
    EXPECT_TRUE(desktop.events.empty());
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0],
              (std::pair<std::string, std::string>{"Couldn't go live", "no home directory"}));
}

TEST_F(LiveSessionTest, TheRecordIsWrittenWholeWithNothingLeftBeside) {
    delegate->toggleLive();
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(desktop.supportDir()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"live-state.json", "backdrop-2B2B2B.png",
                                            "restore-journal.json"}));
    EXPECT_EQ(
        readWholeFile(desktop.stateFile()),
        R"({"wallpapers":{"DUMMY0":"\/home\/ana\/Pictures\/left.jpg","DUMMY1":"\/home\/ana\/Pictures\/right.png"},"hidIcons":true,"screens":["DUMMY0","DUMMY1"]})");
}

// Ending within the delay must not leave the applications hidden afterwards.
TEST_F(LiveSessionTest, TheHidingTaskDoesNothingOnceTheSessionHasEnded) {
    delegate->toggleLive();
    desktop.clock.advance(500ms);
    delegate->toggleLive();
    desktop.events.clear();
    desktop.clock.advance(2s);
    EXPECT_TRUE(desktop.events.empty());
    for (const auto& app : desktop.workspace.apps)
        EXPECT_FALSE(app->isHidden()) << app->label();
}

TEST_F(LiveSessionTest, TheHidingTaskKeepsTheDelegateUntilItRuns) {
    delegate->toggleLive();
    std::weak_ptr<AppDelegate> weak = delegate;
    delegate.reset();
    EXPECT_FALSE(weak.expired());
    desktop.clock.advance(1500ms);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(desktop.workspace.apps[2]->isHidden());
}

// Each way of hiding the icons, through the delegate's own operation.
TEST(DesktopIcons, HiddenAndShownTheDesktopsWay) {
    struct Case {
        const char* way;
        bool withSetting;
        EventLog expected;
    };
    const Case cases[] = {
        // The macOS table's commands; a failed one does not stop the next.
        {"the macOS table's commands",
         false,
         {hideIconsDefaults, killFinder, showIconsDefaults, killFinder}},
        // The setting through the journal, then the desktop's upkeep.
        {"a journaled setting with upkeep",
         true,
         {"set icons style 0", "hidden", "set icons style 1", "shown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        InMemoryDesktop desktop;
        desktop.screens.values[fakeIconStyle] = 1; // the user's own: minimised-window icons
        DesktopCapabilities capabilities = macDesktop();
        if (c.withSetting) {
            capabilities.icons =
                IconsBySetting{SettingChange{fakeIconStyle, 0}, 2,
                               [&](bool v) { desktop.events.push_back(v ? "shown" : "hidden"); }};
        }
        desktop.tools.exitStatus = 1;
        auto delegate = desktop.makeDelegate(capabilities);

        EXPECT_TRUE(delegate->setDesktopIcons(false));
        EXPECT_TRUE(delegate->setDesktopIcons(true));
        EXPECT_EQ(desktop.events, c.expected);
        EXPECT_EQ(desktop.screens.values[fakeIconStyle], 1)
            << "the user's own setting, not the default";
        EXPECT_FALSE(delegate->journal().holdsAny());
    }
}

// Go Live sends the icon setting in the pictures' batch, after them; where
// the desktop must draw the backdrop first (MATE), it is recorded with them
// and changed once the desktop has drawn it (asked at once, then every 50 ms
// from the event loop), or after 5 s in any case, and never for a session
// that has ended.
TEST(DesktopIcons, GoLiveHidesThemWithThePicturesOrOnceTheDesktopHasDrawnThem) {
    constexpr int never = 0;
    struct Case {
        const char* what;
        bool watched;
        int drawnAtCheck; // the watch says "drawn" from this check on
        // Live ended at, and begun again right after, if at all.
        std::optional<std::chrono::milliseconds> endedAt;
        bool begunAgain;
        // When the icons are hidden, counted from the last Go Live.
        std::optional<std::chrono::milliseconds> hiddenAt;
    };
    const Case cases[] = {
        {"in the pictures' batch", false, never, std::nullopt, false, 0ms},
        {"drawn at the first check", true, 1, std::nullopt, false, 0ms},
        {"drawn at the 29th check (caja's fade)", true, 29, std::nullopt, false, 1400ms},
        {"never drawn: after the last check", true, never, std::nullopt, false, 5000ms},
        {"ended before drawn", true, 29, 700ms, false, std::nullopt},
        {"ended and begun again before drawn", true, 29, 700ms, true, 1400ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InMemoryDesktop desktop;
        desktop.screens.values[fakeIconStyle] = 1;
        desktop.screens.add("screen1", "/home/ana/Pictures/left.jpg");
        DesktopCapabilities capabilities = linuxShapedDesktop();
        IconsBySetting icons{SettingChange{fakeIconStyle, 0}, 2, {}};
        if (c.watched) {
            // Each session's own watch, counting its own checks.
            icons.watchPicturesDrawn = [&desktop, at = c.drawnAtCheck] {
                desktop.events.push_back("watch begun");
                return std::function<bool()>([at, checks = std::make_shared<int>(0)] {
                    ++*checks;
                    return at != never && *checks >= at;
                });
            };
        }
        capabilities.icons = icons;
        auto delegate = desktop.makeDelegate(capabilities);
        const auto journal = desktop.supportDir() / "restore-journal.json";
        const auto isPicture = [](const std::string& e) { return e.rfind("picture ", 0) == 0; };
        const auto position = [&desktop](auto match) {
            return std::find_if(desktop.events.begin(), desktop.events.end(), match) -
                   desktop.events.begin();
        };
        const auto goLive = [&] {
            desktop.events.clear();
            delegate->toggleLive();
            ASSERT_TRUE(delegate->isLive());
            ASSERT_LT(position(isPicture), static_cast<std::ptrdiff_t>(desktop.events.size()))
                << ::testing::PrintToString(desktop.events);
            if (c.watched) {
                EXPECT_LT(position([](const std::string& e) { return e == "watch begun"; }),
                          position(isPicture))
                    << "begun before the pictures change";
            }
        };

        goLive();
        // Recorded with the pictures either way: nothing more is written.
        const auto recorded = readWholeFile(journal);
        ASSERT_TRUE(recorded);
        std::chrono::milliseconds sinceGoLive = 0ms;
        std::optional<std::chrono::milliseconds> hiddenAt;
        for (std::chrono::milliseconds elapsed = 0ms; elapsed <= 6s && !hiddenAt;
             elapsed += 10ms, sinceGoLive += 10ms) {
            if (c.endedAt && elapsed == *c.endedAt) {
                delegate->toggleLive();
                EXPECT_EQ(desktop.screens.values[fakeIconStyle], 1);
                if (!c.begunAgain)
                    break;
                goLive();
                sinceGoLive = 0ms;
            }
            if (desktop.screens.values[fakeIconStyle] == 0)
                hiddenAt = sinceGoLive;
            desktop.clock.advance(10ms);
        }
        EXPECT_EQ(hiddenAt, c.hiddenAt);
        if (!c.hiddenAt) {
            desktop.clock.advance(6s);
            EXPECT_EQ(desktop.screens.values[fakeIconStyle], 1)
                << "a session that ended hides nothing";
            EXPECT_FALSE(delegate->journal().holdsAny());
            continue;
        }
        if (!c.begunAgain) {
            EXPECT_EQ(readWholeFile(journal), recorded) << "recorded already";
        }

        // Ending live puts the pictures back, then the icons.
        desktop.events.clear();
        delegate->toggleLive();
        EXPECT_LT(position(isPicture),
                  position([](const std::string& e) { return e == "set icons style 1"; }))
            << ::testing::PrintToString(desktop.events);
        EXPECT_EQ(desktop.screens.values[fakeIconStyle], 1);
        EXPECT_FALSE(delegate->journal().holdsAny());
    }
}

// Icons hidden by an earlier version, which kept nothing of the user's: shown
// the default way, but only where they are still hidden Ondrala's way.
TEST(DesktopIcons, WithoutAJournaledValueTheDefaultShowsThemIfStillHidden) {
    for (const int now : {0, 1}) {
        InMemoryDesktop desktop;
        desktop.screens.values[fakeIconStyle] = now;
        auto delegate = desktop.makeDelegate();
        EXPECT_TRUE(delegate->setDesktopIcons(true));
        EXPECT_EQ(desktop.screens.values[fakeIconStyle], now == 0 ? 2 : 1) << now;
    }
}

TEST(StreamingApp, IsTheFirstApplicationWhoseNameHasTheFragment) {
    InMemoryDesktop desktop;
    desktop.workspace.add("ecamm live");
    desktop.workspace.add(std::nullopt);
    auto first = desktop.workspace.add("My Ecamm Live Beta", ActivationPolicy::Accessory);
    desktop.workspace.add("Ecamm Live");
    auto delegate = desktop.makeDelegate();
    EXPECT_EQ(delegate->ecamm(), first);

    InMemoryDesktop none;
    none.workspace.add("ECAMM");
    EXPECT_EQ(none.makeDelegate()->ecamm(), nullptr);
}
