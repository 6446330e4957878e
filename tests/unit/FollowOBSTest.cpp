/*
 * Runs the whole application on an in-memory desktop and checks how a live session follows the
 * streaming and recording outputs of OBS. A test stores a mode, launches, then plays the part of
 * OBS through `streamingLink`: `state` tells how the connection stands, `output` tells that the
 * stream or the recording is on or off. The results are read back from the delegate, the menu, the
 * alerts, the screens' pictures and the recorded events. Screens and preferences have to be in
 * place before `launch`, since the start itself acts on them.
 */
#include "tests/support/InMemoryDesktop.h"
#include "tests/support/MenuRows.h"

#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;
using Kind = StreamingLinkState::Kind;

namespace {

constexpr auto Stream = StreamingOutput::Stream;
constexpr auto Record = StreamingOutput::Record;
// `opened` compares whole event strings, so this has to match the recorded wording exactly;
// otherwise a check that nothing was opened would pass for nothing.
const std::string openEcamm = "run /usr/bin/open -a Ecamm Live";

class FollowOBSTest : public ::testing::Test {
  protected:
    // Added here and not in `launch`, because some tests make `screens.all[0]` fail before the
    // application starts.
    void SetUp() override { desktop.screens.add("DUMMY0", "/home/ana/Pictures/left.jpg"); }

    // With `std::nullopt` the key stays absent, which is a different case from a stored "off".
    void launch(std::optional<std::string> mode) {
        if (mode)
            desktop.preferences.values["followOBS"] = *mode;
        delegate = desktop.launch();
    }
    // Finds the submenu by position: the ninth item of the main menu, then the last row in it. The
    // title check catches a menu whose order has changed. Call this again after each step, since
    // the rows differ with the mode and the link's state.
    const Menu& followMenu() {
        const Menu& streaming = *desktop.menu().items[8].submenu;
        const MenuItem& follow = streaming.items.back();
        // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(follow.title, "Follow OBS");
        return *follow.submenu;
    }
    bool opened() const {
        return std::find(desktop.events.begin(), desktop.events.end(), openEcamm) !=
               desktop.events.end();
    }

    InMemoryDesktop desktop;
    std::shared_ptr<AppDelegate> delegate;
};

// The mode each item chooses, after its title.
std::vector<std::string> rows(const Menu& menu) {
    // The lambda gives only the front of each row; `menuRows` adds the marks such as " | checked"
    // and " | disabled", and "---" for a separator.
    return menuRows(menu, [](const MenuItem& item) {
        std::string line = item.title;
        if (item.action == MenuAction::FollowOBS)
            line += " = " + item.representedObject.value_or("?");
        return line;
    });
}

} // namespace

// Absent or unknown is "off"; the link runs only when following.
TEST_F(FollowOBSTest, TheSubmenuChecksTheStoredModeAndTheLinkRunsOnlyWhenFollowing) {
    // `checked` is the index of the row that carries the mark, and `linked` says whether the link
    // should be running.
    struct Case {
        std::optional<PreferenceValue> stored;
        std::size_t checked;
        bool linked;
    };
    // The last two values are near misses: "Stream" differs only in case and the integer 1 has the
    // wrong type. Both must read as "off".
    const std::vector<Case> cases = {
        {std::nullopt, 0, false},          {std::string("off"), 0, false},
        {std::string("stream"), 1, true},  {std::string("stream+record"), 2, true},
        {std::string("Stream"), 0, false}, {std::int64_t{1}, 0, false},
    };
    for (const Case& c : cases) {
        // Each case needs its own desktop, as the mode is stored before the launch.
        InMemoryDesktop fresh;
        if (c.stored)
            fresh.preferences.values["followOBS"] = *c.stored;
        auto launched = fresh.launch();
        const Menu& menu = *fresh.menu().items[8].submenu->items.back().submenu;
        std::vector<std::string> expected = {"Off = off", "While Streaming = stream",
                                             "While Streaming or Recording = stream+record"};
        // For "stream", index 1 turns the second row into "While Streaming = stream | checked" and
        // leaves the other two bare.
        expected[c.checked] += " | checked";
        EXPECT_EQ(rows(menu), expected);
        EXPECT_EQ(fresh.streamingLink.connected(), c.linked);
        EXPECT_EQ(launched->follower().mode() != FollowMode::Off, c.linked);
    }
}

TEST_F(FollowOBSTest, ChoosingAModeStoresItAndConnectsOrDisconnects) {
    launch(std::nullopt);
    // Items 0, 1 and 2 are off, "stream" and "stream+record". From off, choosing item 2 gives
    // "start"; going on to item 1 gives "stop" and "start"; item 0 gives the last "stop".
    delegate->perform(followMenu().items[2]);
    EXPECT_EQ(desktop.preferences.values.at("followOBS"),
              PreferenceValue{std::string("stream+record")});
    EXPECT_TRUE(desktop.streamingLink.connected());
    EXPECT_TRUE(followMenu().items[2].state);
    delegate->perform(followMenu().items[1]); // a new mode starts afresh
    delegate->perform(followMenu().items[0]);
    EXPECT_FALSE(desktop.streamingLink.connected());
    EXPECT_EQ(desktop.streamingLink.calls,
              (std::vector<std::string>{"start", "stop", "start", "stop"}));
    EXPECT_TRUE(desktop.events.empty()) << "choosing changes nothing on the desktop";
}

// What the link says, the submenu shows under the choices.
TEST_F(FollowOBSTest, WhyOBSIsNotFollowedIsShownInTheSubmenu) {
    launch("stream");
    // A state with a text adds two rows, a separator and the disabled text. `Connected` without
    // one takes both away, back to the three choices.
    desktop.streamingLink.state(Kind::ServerOff,
                                "Switch on OBS Studio's WebSocket server: in OBS, Tools → "
                                "WebSocket Server Settings.");
    EXPECT_EQ(rows(followMenu()),
              (std::vector<std::string>{
                  "Off = off", "While Streaming = stream | checked",
                  "While Streaming or Recording = stream+record", "---",
                  "Switch on OBS Studio's WebSocket server: in OBS, Tools → WebSocket Server "
                  "Settings. | disabled"}));
    desktop.streamingLink.state(Kind::Connected);
    EXPECT_EQ(followMenu().items.size(), 3u);
}

// Each row: the events the application sends, then whether the session is
// live. Following starts the session in each.
TEST_F(FollowOBSTest, TheSessionFollowsTheOutputsTheModeCaresAbout) {
    using Events = std::vector<std::pair<StreamingOutput, bool>>;
    // `events` are sent in order after the launch, and `live` is checked only once the last has
    // arrived.
    struct Case {
        const char* name;
        std::string mode;
        Events events;
        bool live;
    };
    const std::vector<Case> cases = {
        {"stream starts", "stream", {{Stream, true}}, true},
        {"stream starts and stops", "stream", {{Stream, true}, {Stream, false}}, false},
        {"a recording is not followed for the stream", "stream", {{Record, true}}, false},
        {"recording followed", "stream+record", {{Record, true}}, true},
        {"recording stops, stream still on",
         "stream+record",
         {{Record, true}, {Stream, true}, {Record, false}},
         true},
        {"both stop",
         "stream+record",
         {{Record, true}, {Stream, true}, {Record, false}, {Stream, false}},
         false},
        {"a stopped stream while recording",
         "stream+record",
         {{Stream, true}, {Record, true}, {Stream, false}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryDesktop fresh;
        fresh.screens.add("DUMMY0", "/home/ana/a.png");
        fresh.preferences.values["followOBS"] = c.mode;
        auto launched = fresh.launch();
        for (const auto& [output, active] : c.events)
            fresh.streamingLink.output(output, active);
        EXPECT_EQ(launched->isLive(), c.live);
        // The picture must be the user's own exactly when the session is not live, whether it
        // never began or has ended and put the picture back.
        EXPECT_EQ(fresh.screens.all[0].picture == "/home/ana/a.png", !c.live);
    }
}

// OBS is on air already: it is not started a second time.
TEST_F(FollowOBSTest, GoingLiveBecauseOfOBSDoesNotOpenIt) {
    launch("stream");
    desktop.streamingLink.output(Stream, true);
    // Fatal, because the checks below would also hold if the session had never started.
    ASSERT_TRUE(delegate->isLive());
    EXPECT_FALSE(opened());
    EXPECT_TRUE(desktop.alerts.shown.empty());
}

TEST_F(FollowOBSTest, ASessionTheUserBeganIsNeverEndedByOBS) {
    launch("stream+record");
    // The session is live before any output is reported, so following never counts as having
    // started it. Both outputs then go on and off in a mode that cares about both.
    delegate->goLive();
    desktop.streamingLink.output(Record, true);
    desktop.streamingLink.output(Record, false);
    desktop.streamingLink.output(Stream, true);
    desktop.streamingLink.output(Stream, false);
    EXPECT_TRUE(delegate->isLive());
}

// Ended by hand while OBS streams, then begun by hand again: OBS's stop
// later is not the user's.
TEST_F(FollowOBSTest, ASessionEndedByHandIsNoLongerFollowings) {
    launch("stream");
    desktop.streamingLink.output(Stream, true);
    // This flag decides whether a stop from OBS may end the session. Ending by hand clears it and
    // going live by hand does not set it, so the later stream stop is ignored.
    EXPECT_TRUE(delegate->follower().startedThisSession());
    delegate->endLive();
    delegate->goLive();
    EXPECT_FALSE(delegate->follower().startedThisSession());
    desktop.streamingLink.output(Stream, false);
    EXPECT_TRUE(delegate->isLive());
}

// OBS crashing leaves the desktop as it is on air; what OBS reports once
// back (a new run, nothing streaming) does not end the session either.
TEST_F(FollowOBSTest, OBSGoneWhileLiveLeavesTheSessionLiveAndSaysSo) {
    launch("stream");
    desktop.streamingLink.output(Stream, true);
    // The loss shows in two places, the status title and the last row of the submenu. Reconnecting
    // clears the title again.
    desktop.streamingLink.state(Kind::Gone, "Lost the connection to OBS Studio.");
    EXPECT_TRUE(delegate->isLive());
    EXPECT_EQ(desktop.menu().items[0].title,
              "\u25CF LIVE \u2014 Dark Grey backdrop \u00B7 OBS Studio is gone");
    EXPECT_EQ(rows(followMenu()).back(), "Lost the connection to OBS Studio. | disabled");

    desktop.streamingLink.state(Kind::Connected);
    // First report after the reconnection: an idle stream here is a finding, not a stop, so the
    // session stays live until it is ended by hand.
    desktop.streamingLink.output(Stream, false);
    EXPECT_TRUE(delegate->isLive());
    EXPECT_EQ(desktop.menu().items[0].title, "\u25CF LIVE \u2014 Dark Grey backdrop");
    delegate->endLive();
    EXPECT_FALSE(delegate->isLive());
}

// Nobody is waiting for an answer when OBS sets off Go Live, so the reason goes into an alert. It
// is put off until the output event has been handled: there is none right after `output`, and one
// once the clock runs the tasks already due.
TEST_F(FollowOBSTest, AGoLiveThatFailsBecauseOfOBSIsToldAfterTheEvent) {
    desktop.screens.all[0].lookupFailure = "permission denied";
    launch("stream");
    desktop.streamingLink.output(Stream, true);
    EXPECT_FALSE(delegate->isLive());
    EXPECT_TRUE(desktop.alerts.shown.empty());
    // Advancing by zero runs what is due now without letting any time pass.
    desktop.clock.advance(std::chrono::milliseconds(0));
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.alerts.shown[0].first, "Couldn't follow OBS Studio");
    EXPECT_NE(desktop.alerts.shown[0].second.find("Couldn't go live: "), std::string::npos);
    EXPECT_NE(desktop.alerts.shown[0].second.find("permission denied"), std::string::npos);
}

// The bus gets the menu's own commands, and each state once.
TEST_F(FollowOBSTest, OtherProgramsUseTheMenusCommandsAndSeeEveryChange) {
    launch(std::nullopt);
    const RemoteControl::Commands& commands = desktop.remote.commands;
    // Calling an empty `std::function` throws, so all three are checked before the first call.
    ASSERT_TRUE(commands.goLive && commands.endLive && commands.toggle);
    EXPECT_TRUE(commands.endLive()) << "ending what is not live is done already";
    EXPECT_TRUE(commands.goLive());
    EXPECT_TRUE(delegate->isLive());
    EXPECT_TRUE(commands.goLive()) << "live already";
    EXPECT_TRUE(commands.toggle());
    EXPECT_FALSE(delegate->isLive());
    // Built by hand in place of a row from the colour menu; the colour's name travels in
    // `representedObject`.
    MenuItem navy;
    navy.action = MenuAction::PickColor;
    navy.representedObject = "Navy";
    delegate->pickColor(navy);
    delegate->perform(followMenu().items[1]);
    // Five entries: the launch, `goLive`, `toggle`, the new colour and the new mode. The `endLive`
    // while off air and the second `goLive` succeed but change nothing, so they publish nothing.
    EXPECT_EQ(desktop.remote.published, (std::vector<RemoteState>{{false, "Dark Grey", "off"},
                                                                  {true, "Dark Grey", "off"},
                                                                  {false, "Dark Grey", "off"},
                                                                  {false, "Navy", "off"},
                                                                  {false, "Navy", "stream"}}));
    EXPECT_TRUE(desktop.alerts.shown.empty());
}

TEST_F(FollowOBSTest, ACommandThatFailsGivesTheReasonInsteadOfAnAlert) {
    desktop.screens.all[0].lookupFailure = "permission denied";
    launch(std::nullopt);
    // The same failure as when following, but here a caller is waiting: the whole reason goes back
    // in the `Status` and no alert is shown.
    const Status refused = desktop.remote.commands.goLive();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.description(),
              "Couldn't go live: The desktop picture of DUMMY0 could not be read: permission "
              "denied");
    EXPECT_TRUE(desktop.alerts.shown.empty());
}

// A new choice of mode reconnects and asks the outputs again: finding the
// stream idle is not the stream stopping. The recording that began the
// session still ends it when it stops, if still followed.
TEST_F(FollowOBSTest, ChoosingAModeWhileOnAirEndsNothing) {
    launch("stream+record");
    desktop.streamingLink.output(Record, true);
    ASSERT_TRUE(delegate->isLive());

    // The recording that began the session is not followed in this mode, so neither the idle
    // stream nor the running recording reported next may end it.
    delegate->perform(followMenu().items[1]); // While Streaming
    desktop.streamingLink.output(Stream, false);
    desktop.streamingLink.output(Record, true);
    EXPECT_TRUE(delegate->isLive());

    delegate->perform(followMenu().items[2]); // While Streaming or Recording again
    desktop.streamingLink.output(Stream, false);
    desktop.streamingLink.output(Record, true);
    EXPECT_TRUE(delegate->isLive());
    // Recording is followed again and the stream is idle, so this real change from on to off ends
    // the session.
    desktop.streamingLink.output(Record, false);
    EXPECT_FALSE(delegate->isLive());
}
