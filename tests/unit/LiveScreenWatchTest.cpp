// The live screen watch follows the desktop's changes: checks only after a
// change, a burst gathered into one, and nothing at all while nothing happens
// or the session is not live.
#include "session/LiveScreenWatch.h"
#include "tests/support/InMemoryDesktop.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ondrala;
using namespace ondrala::testing;
using namespace std::chrono_literals;

namespace {

using Times = std::vector<std::chrono::milliseconds>;

struct WatchCase {
    const char* name;
    Times changes;        // when the desktop tells of a change
    Times expectedChecks; // when the checks run
};

class LiveScreenWatchTest : public ::testing::TestWithParam<WatchCase> {
  protected:
    // A long stretch of time after the last change.
    static constexpr std::chrono::milliseconds stretch = 1h;

    ManualClock clock;
    FakeDesktopChanges changes;
    Times checks;
    LiveScreenWatch watch{clock, changes, [this] {
                              checks.push_back(clock.now());
                              return Status::success();
                          }};
};

TEST_P(LiveScreenWatchTest, ChecksFollowTheChangesOnly) {
    watch.follow(true);
    for (const auto at : GetParam().changes) {
        clock.advance(at - clock.now());
        changes.fire();
    }
    clock.advance(stretch);
    EXPECT_EQ(checks, GetParam().expectedChecks);
    EXPECT_EQ(clock.runningTimers(), 0) << "nothing repeats while live";
    EXPECT_EQ(clock.pendingTasks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LiveScreenWatchTest,
    ::testing::Values(WatchCase{"NoChangeNoCheck", {}, {}},
                      // Once soon, then again when the desktop has given a new screen or
                      // workspace its settings.
                      WatchCase{"OneChange", {5s}, {5300ms, 6500ms}},
                      // A monitor's outputs, a workspace's many properties: counted from
                      // the last of them.
                      WatchCase{"ABurstIsOneCheck", {5s, 5050ms, 5100ms, 5250ms}, {5550ms, 6750ms}},
                      // A change while the later check waits starts over from it.
                      WatchCase{"AChangeBetweenTheChecks", {5s, 6s}, {5300ms, 6300ms, 7500ms}},
                      WatchCase{"ChangesFarApart", {5s, 1min}, {5300ms, 6500ms, 60300ms, 61500ms}}),
    [](const ::testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

// A check that only counts its runs.
std::function<Status()> counting(int& checks) {
    return [&checks] {
        ++checks;
        return Status::success();
    };
}

TEST(LiveScreenWatchFollowTest, NotLiveMeansNotSubscribedAndNoCheck) {
    ManualClock clock;
    FakeDesktopChanges changes;
    int checks = 0;
    LiveScreenWatch watch(clock, changes, counting(checks));
    watch.follow(false);
    EXPECT_EQ(changes.subscribers(), 0u);
    changes.fire();
    clock.advance(1h);
    EXPECT_EQ(checks, 0);

    watch.follow(true);
    watch.follow(true);
    EXPECT_EQ(changes.subscribers(), 1u) << "following again keeps one subscription";
    changes.fire();
    watch.follow(false);
    EXPECT_EQ(changes.subscribers(), 0u);
    clock.advance(1h);
    EXPECT_EQ(checks, 0) << "a check due after the watch stopped does not run";
}

TEST(LiveScreenWatchFollowTest, AWatchGoneLeavesItsDueChecksHarmless) {
    ManualClock clock;
    FakeDesktopChanges changes;
    int checks = 0;
    {
        LiveScreenWatch watch(clock, changes, counting(checks));
        watch.follow(true);
        changes.fire();
    }
    EXPECT_EQ(changes.subscribers(), 0u);
    clock.advance(1h);
    EXPECT_EQ(checks, 0);
}

// The delegate's watch: a screen plugged in while live gets the backdrop
// after the desktop tells of it, and only then.
class DelegateScreenWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        desktop.screens.add("DUMMY0", "/home/ana/left.jpg");
        delegate = desktop.launch();
    }
    InMemoryDesktop desktop;
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(DelegateScreenWatchTest, AScreenGetsTheBackdropAfterTheDesktopTellsOfIt) {
    EXPECT_EQ(desktop.changes.subscribers(), 0u) << "not live: not listening";
    delegate->toggleLive();
    EXPECT_EQ(desktop.changes.subscribers(), 1u);
    const std::string backdrop = desktop.screens.byName("DUMMY0").picture.value();

    desktop.screens.add("HDMI-1", "/home/ana/third.jpg");
    desktop.clock.advance(1h);
    EXPECT_EQ(desktop.screens.byName("HDMI-1").picture, "/home/ana/third.jpg")
        << "no change told, no check";

    desktop.changes.fire();
    desktop.clock.advance(LiveScreenWatch::checksAfterChange.front());
    EXPECT_EQ(desktop.screens.byName("HDMI-1").picture, backdrop);

    delegate->toggleLive();
    EXPECT_EQ(desktop.changes.subscribers(), 0u) << "End Live stops listening";
    EXPECT_EQ(desktop.screens.byName("HDMI-1").picture, "/home/ana/third.jpg");
    desktop.events.clear();
    desktop.changes.fire();
    desktop.clock.advance(1h);
    EXPECT_TRUE(desktop.events.empty()) << "nothing changed once off air";
}

// A screen plugged in while no program ran gets the backdrop soon after a
// start that finds the session live, without any change told.
TEST_F(DelegateScreenWatchTest, AStartThatFindsTheSessionLiveChecksOnce) {
    delegate->toggleLive();
    const std::string backdrop = desktop.screens.byName("DUMMY0").picture.value();
    delegate.reset();
    desktop.screens.add("HDMI-1", "/home/ana/third.jpg");

    auto restarted = desktop.launch();
    ASSERT_TRUE(restarted->isLive());
    EXPECT_TRUE(restarted->isWatchingScreens());
    EXPECT_EQ(desktop.screens.byName("HDMI-1").picture, "/home/ana/third.jpg")
        << "not before the status item is up";
    desktop.clock.advance(LiveScreenWatch::checksAfterChange.front());
    EXPECT_EQ(desktop.screens.byName("HDMI-1").picture, backdrop);
    restarted->toggleLive();
    EXPECT_EQ(desktop.screens.byName("HDMI-1").picture, "/home/ana/third.jpg");
}

} // namespace

// A settings service that hangs while a monitor is plugged in: the check is
// tried again every few seconds until it goes through, then no more, and
// never more than one retry waits at a time.
TEST(LiveScreenWatchFollowTest, AFailedCheckIsTriedAgainUntilItSucceeds) {
    ManualClock clock;
    FakeDesktopChanges changes;
    Times checks;
    int failuresLeft = 4;
    LiveScreenWatch watch(clock, changes, [&] {
        checks.push_back(clock.now());
        return failuresLeft-- > 0 ? Status::failure("The settings service does not answer.")
                                  : Status::success();
    });
    watch.follow(true);
    const auto start = clock.now();
    changes.fire();
    clock.advance(1h);
    const auto retry = LiveScreenWatch::retryAfterFailure;
    // +0.3 s fails and waits 2 s; +1.5 s fails but a retry already waits;
    // +2.3 s and +4.3 s fail; +6.3 s succeeds.
    const Times expected{start + 300ms, start + 1500ms, start + 300ms + retry,
                         start + 300ms + 2 * retry, start + 300ms + 3 * retry};
    EXPECT_EQ(checks, expected);
    EXPECT_EQ(clock.pendingTasks(), 0u);
}

TEST(LiveScreenWatchFollowTest, EndingLiveStopsTheRetries) {
    ManualClock clock;
    FakeDesktopChanges changes;
    int checks = 0;
    LiveScreenWatch watch(clock, changes, [&] {
        ++checks;
        return Status::failure("The settings service does not answer.");
    });
    watch.follow(true);
    changes.fire();
    clock.advance(LiveScreenWatch::checksAfterChange.front());
    ASSERT_EQ(checks, 1);
    watch.follow(false);
    clock.advance(1h);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(clock.pendingTasks(), 0u);
}
