// Other programs' commands served before the status item exists (a desktop
// with no tray host yet): what they do shows once the item comes, and what a
// restart does for a session that outlived its program happens once,
// whichever comes first.
#include "tests/support/InMemoryDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

// The in-memory remote control, with the number of times it was asked to
// serve.
class CountingRemote : public RemoteControl {
  public:
    explicit CountingRemote(FakeRemoteControl& inner) : inner_(inner) {}
    Status serve(Commands commands) override {
        ++serves;
        return inner_.serve(std::move(commands));
    }
    void publish(const RemoteState& state) override { inner_.publish(state); }
    int serves = 0;

  private:
    FakeRemoteControl& inner_;
};

// A desktop with a cover over the icons and a hold on the notification
// service, as KDE Plasma's, whose every call is recorded.
class ServeBeforeItemTest : public ::testing::Test {
  protected:
    void SetUp() override { desktop.screens.add("DUMMY0", "/home/ana/Pictures/left.jpg"); }

    std::shared_ptr<AppDelegate> makeDelegate() {
        DesktopCapabilities table = linuxShapedDesktop();
        table.icons = IconsByCover{[this](std::optional<Color> color) {
            events.push_back(color ? "cover" : "uncover");
            return Status::success();
        }};
        table.silence = NotificationHold{[this](bool on) {
            events.push_back(on ? "hold notifications" : "free notifications");
        }};
        PlatformServices services = desktop.services(std::move(table));
        services.remote = remote;
        return std::make_shared<AppDelegate>(services);
    }

    // A session that outlived its program: live, its holds and its cover
    // gone with the process.
    void crashWhileLive() {
        auto delegate = makeDelegate();
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(desktop.remote.commands.goLive().ok());
        delegate.reset();
        desktop.awake.holding = false;
        desktop.awake.calls.clear();
        events.clear();
        remote.serves = 0;
    }

    // The menu's Go Live or End Live.
    std::string toggleTitle() {
        for (const MenuItem& item : desktop.menu().items)
            if (item.action == MenuAction::ToggleLive)
                return item.title;
        return "no toggle";
    }

    // What was held and covered, in order, screen-awake calls included.
    std::vector<std::string> holds() const {
        std::vector<std::string> all = events;
        for (const std::string& call : desktop.awake.calls)
            all.push_back("awake: " + call);
        return all;
    }

    InMemoryDesktop desktop;
    CountingRemote remote{desktop.remote};
    std::vector<std::string> events;
};

} // namespace

TEST_F(ServeBeforeItemTest, ASessionBegunBeforeTheItemExistsShowsAsLiveOnceItDoes) {
    auto delegate = makeDelegate();
    delegate->serveOtherPrograms();
    EXPECT_EQ(desktop.statusBar.item, nullptr) << "serving makes no item";
    ASSERT_TRUE(desktop.remote.commands.goLive) << "served before the item";
    ASSERT_EQ(desktop.remote.published.size(), 1u) << "the state told at once";
    EXPECT_FALSE(desktop.remote.published[0].live);

    ASSERT_TRUE(desktop.remote.commands.goLive().ok());
    EXPECT_TRUE(delegate->isLive());
    EXPECT_TRUE(desktop.remote.published.back().live);
    EXPECT_EQ(desktop.statusBar.item, nullptr);

    delegate->applicationDidFinishLaunching();
    ASSERT_NE(desktop.statusBar.item, nullptr);
    EXPECT_EQ(desktop.button().title.text, " LIVE");
    EXPECT_EQ(toggleTitle(), "End Live (restore desktop)");
    EXPECT_EQ(remote.serves, 1) << "finishing launching does not serve a second time";

    ASSERT_TRUE(desktop.remote.commands.endLive().ok());
    EXPECT_EQ(desktop.button().title.text, "");
    EXPECT_EQ(toggleTitle(), "Go Live");
}

TEST_F(ServeBeforeItemTest, WithoutAnEarlyServeFinishingLaunchingServes) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(remote.serves, 1);
    ASSERT_TRUE(desktop.remote.commands.toggle);
    EXPECT_EQ(desktop.remote.published.size(), 1u) << "one state, told once";
    delegate->serveOtherPrograms();
    EXPECT_EQ(remote.serves, 1);
}

// After a crash while live, the holds and the cover are taken again once,
// whether the commands or the item come first, however often each is asked.
TEST_F(ServeBeforeItemTest, AfterACrashTheSessionIsResumedOnceWhicheverComesFirst) {
    enum Step { Serve, Finish };
    const std::vector<std::vector<Step>> orders = {
        {Finish}, {Serve, Finish}, {Finish, Serve}, {Serve, Serve, Finish}, {Serve}};
    const std::vector<std::string> resumed = {"hold notifications", "cover",
                                              "awake: hold Live streaming"};
    for (const auto& order : orders) {
        std::string name;
        for (Step step : order)
            name += step == Serve ? "serve " : "finish ";
        SCOPED_TRACE(name);
        crashWhileLive();
        auto delegate = makeDelegate();
        for (Step step : order) {
            if (step == Serve)
                delegate->serveOtherPrograms();
            else
                delegate->applicationDidFinishLaunching();
        }
        EXPECT_EQ(holds(), resumed);
        EXPECT_EQ(remote.serves, 1);
        EXPECT_TRUE(desktop.remote.published.back().live);
        ASSERT_TRUE(desktop.remote.commands.endLive().ok());
        delegate.reset();
    }
}

// `ondrala end-live` before the item exists, after a crash: everything given
// back, and the item that comes later shows the desktop off, taking nothing
// again.
TEST_F(ServeBeforeItemTest, EndingAResumedSessionBeforeTheItemLeavesNothingForIt) {
    crashWhileLive();
    auto delegate = makeDelegate();
    delegate->serveOtherPrograms();
    ASSERT_TRUE(desktop.remote.commands.endLive().ok());
    EXPECT_FALSE(delegate->isLive());
    EXPECT_FALSE(desktop.awake.holding);
    const std::vector<std::string> afterEnd = holds();
    EXPECT_EQ(afterEnd.back(), "awake: release");

    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(holds(), afterEnd) << "nothing held or covered again";
    EXPECT_EQ(desktop.button().title.text, "");
    EXPECT_EQ(toggleTitle(), "Go Live");
}
