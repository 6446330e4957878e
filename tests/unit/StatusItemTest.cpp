/*
 * Drives an AppDelegate against an in-memory desktop and checks what the status bar button shows:
 * its image, title and tool tip, along with the blink timer behind them. The session state comes
 * from a state file and the options from stored preferences, so a test sets these up before the
 * launch or the refresh that is to show them. From then on time passes only through the fake
 * clock, which makes the blink phases exact to the millisecond. Images are compared as the text
 * that describe() gives for them.
 */
#include "tests/support/InMemoryDesktop.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;
using namespace std::chrono_literals;

namespace {

// Expected images in the text form of describe(). The two live dots differ only in the opacity of
// their red, full against 0.15, so a comparison tells the phases of the blink apart.
const std::string brightDot = "symbol record.circle.fill 'Live' systemRed not-template";
const std::string dimDot = "symbol record.circle.fill 'Live' systemRed@0.15 not-template";
const std::string offIcon = "symbol record.circle 'Off' template";

class StatusItemTest : public ::testing::Test {
  protected:
    // A state file on disk is what makes the delegate come up live, with no call to toggleLive.
    // The directory has to be created first, because an ofstream does not create one and would
    // fail without a word. The unnamed stream closes at the end of its statement, so the content
    // is written before any launch reads it.
    void makeLive() {
        std::filesystem::create_directories(desktop.supportDir());
        std::ofstream(desktop.stateFile()) << R"({"wallpapers":{},"hidIcons":false})";
    }
    std::string shownImage() { return describe(desktop.button().image); }

    InMemoryDesktop desktop;
};

} // namespace

TEST_F(StatusItemTest, NotLiveShowsTheTemplateRecordSymbolAndNoTimer) {
    auto delegate = desktop.launch();
    EXPECT_EQ(desktop.statusBar.requestedLength, variableStatusItemLength);
    auto& button = desktop.button();
    EXPECT_EQ(button.imagePosition, ImagePosition::ImageLeading);
    EXPECT_EQ(shownImage(), offIcon);
    EXPECT_EQ(button.tint, std::nullopt);
    EXPECT_EQ(button.title.text, "");
    EXPECT_FALSE(button.title.styled);
    EXPECT_EQ(button.toolTip, "Ondrala is off");
    EXPECT_EQ(desktop.clock.runningTimers(), 0);
    EXPECT_EQ(desktop.statusBar.item->menusInstalled, 1);
}

TEST_F(StatusItemTest, LiveShowsTheRedDotTheStyledTitleAndTheBackdropName) {
    makeLive();
    desktop.preferences.values["color"] = std::string("Slate");
    auto delegate = desktop.launch();
    auto& button = desktop.button();
    EXPECT_EQ(shownImage(), brightDot);
    ASSERT_TRUE(button.title.styled);
    EXPECT_EQ(*button.title.styled,
              (StyledText{" LIVE", Color::named(SystemColor::Red), Font{12.0, FontWeight::Heavy}}));
    EXPECT_EQ(button.toolTip, "Ondrala is ON (Slate)");

    // A stored name that is not in the palette falls back to Dark Grey. The preference is read
    // again on refresh, so no second launch is needed.
    desktop.preferences.values["color"] = std::string("Not A Colour");
    delegate->refresh();
    EXPECT_EQ(button.toolTip, "Ondrala is ON (Dark Grey)");
}

TEST_F(StatusItemTest, BlinkAlternatesEverySixTenthsOfASecondStartingBright) {
    makeLive();
    auto delegate = desktop.launch();
    std::vector<std::string> seen;
    // The images are taken at 0, 600, 1200, 1800 and 2400 ms, each before the clock moves on. The
    // loop leaves the clock at 3000 ms, the start of a dim phase, and 599 ms more stops 1 ms short
    // of the next change.
    for (int step = 0; step < 5; ++step) {
        seen.push_back(shownImage());
        desktop.clock.advance(600ms);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{brightDot, dimDot, brightDot, dimDot, brightDot}));
    desktop.clock.advance(599ms);
    EXPECT_EQ(shownImage(), dimDot) << "no change before the phase is over";
}

TEST_F(StatusItemTest, SwitchingBlinkOffInTheDimPhaseStopsOnTheBrightDot) {
    makeLive();
    auto delegate = desktop.launch();
    desktop.clock.advance(600ms);
    ASSERT_EQ(shownImage(), dimDot);
    // Switching the option redraws the button at once. Without that, the stopped timer would leave
    // the dim dot standing for the rest of the session.
    delegate->toggleBlink();
    EXPECT_EQ(shownImage(), brightDot);
    EXPECT_FALSE(delegate->isBlinking());
    EXPECT_EQ(desktop.clock.runningTimers(), 0) << "the screen watch follows changes, no timer";
    EXPECT_TRUE(delegate->isWatchingScreens());
    desktop.clock.advance(3s);
    EXPECT_EQ(shownImage(), brightDot);

    delegate->toggleBlink(); // on again: a new timer, bright first
    EXPECT_EQ(desktop.clock.runningTimers(), 1) << "the blink";
    EXPECT_TRUE(delegate->blinkBright());
    desktop.clock.advance(600ms);
    EXPECT_EQ(shownImage(), dimDot);
}

TEST_F(StatusItemTest, ARefreshInTheDimPhaseShowsBrightAndKeepsTheTimersPhase) {
    makeLive();
    auto delegate = desktop.launch();
    desktop.clock.advance(600ms);
    // A refresh draws the bright dot but leaves the phase alone. The timer went dim at 600 ms, so
    // its tick at 1200 ms turns to bright, which is already shown, and only the tick at 1800 ms
    // makes the dot dim again.
    delegate->refresh();
    delegate->refresh();
    EXPECT_EQ(shownImage(), brightDot);
    EXPECT_EQ(desktop.clock.runningTimers(), 1) << "two refreshes leave one blink timer";
    EXPECT_EQ(desktop.changes.subscribers(), 1u) << "and one live screen watch";
    desktop.clock.advance(600ms);
    EXPECT_EQ(shownImage(), brightDot) << "the phase was still dim, so the tick turns it bright";
    desktop.clock.advance(600ms);
    EXPECT_EQ(shownImage(), dimDot);
}

TEST_F(StatusItemTest, EndingLiveWhileBlinkingStopsTheTimerAndShowsOff) {
    desktop.screens.add("DUMMY0", "/a.png");
    auto delegate = desktop.launch();
    delegate->toggleLive();
    EXPECT_TRUE(delegate->isBlinking());
    EXPECT_TRUE(delegate->isWatchingScreens());
    desktop.clock.advance(600ms);
    delegate->toggleLive();
    EXPECT_EQ(desktop.clock.runningTimers(), 0) << "no blink";
    EXPECT_FALSE(delegate->isWatchingScreens());
    EXPECT_EQ(shownImage(), offIcon);
    // Launching, going live and blinking have all drawn images by now. Clearing the history leaves
    // only what is drawn after the end to be counted.
    desktop.button().imageHistory.clear();
    desktop.clock.advance(5s);
    EXPECT_TRUE(desktop.button().imageHistory.empty()) << "no dot is drawn after ending";
}

TEST_F(StatusItemTest, BlinkingSwitchedOnWhileNotLiveStartsNoTimer) {
    // The toggle turns the stored false into true, yet the timer needs a live session as well as
    // the option.
    desktop.preferences.values["blink"] = false;
    auto delegate = desktop.launch();
    delegate->toggleBlink();
    EXPECT_EQ(desktop.clock.runningTimers(), 0);
}

TEST_F(StatusItemTest, WithoutAButtonNothingChangesNotEvenTheMenu) {
    makeLive();
    // This has to be set before the launch, which creates the item. The session is live with
    // blinking at its default, so a timer would otherwise be expected.
    desktop.statusBar.itemsHaveButtons = false;
    auto delegate = desktop.launch();
    EXPECT_EQ(desktop.statusBar.item->menusInstalled, 0);
    EXPECT_EQ(desktop.clock.runningTimers(), 0);
}

TEST_F(StatusItemTest, MissingSymbolsGiveNoImageButEverythingElseIsSet) {
    desktop.symbols.available.clear();
    auto delegate = desktop.launch();
    EXPECT_EQ(desktop.button().image, std::nullopt);
    EXPECT_EQ(desktop.button().toolTip, "Ondrala is off");
    // The session turns live under a running delegate, and the refresh picks that up from the
    // state file. Entry 2 of the menu is the Go Live or End Live row, which carries a symbol when
    // one is available.
    makeLive();
    delegate->refresh();
    EXPECT_EQ(desktop.button().image, std::nullopt);
    EXPECT_EQ(desktop.button().title.text, " LIVE");
    EXPECT_FALSE(desktop.menu().items[2].image);
}

TEST_F(StatusItemTest, TheTimerDoesNotKeepTheDelegateAlive) {
    makeLive();
    auto delegate = desktop.launch();
    std::weak_ptr<AppDelegate> weak = delegate;
    // The test holds the one strong reference it was given, so an expired weak pointer shows that
    // neither the timer nor the screen watch holds another.
    delegate.reset();
    EXPECT_TRUE(weak.expired());
    desktop.clock.advance(2s); // the ticks find no delegate and do nothing
}
