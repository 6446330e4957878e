// Timers on the real Qt event loop.
#include "platform/linux/shell/QtTimers.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace ondrala::linux_shell {
namespace {

using namespace std::chrono_literals;

TEST(QtTimers, RepeatingTicksUntilInvalidatedEvenFromItsOwnTick) {
    QtTimers timers;
    int ticks = 0;
    // Declared before it is assigned so that the callback can reach it; the ticks come later, from
    // the event loop in qWait().
    std::unique_ptr<RepeatingTimer> timer;
    timer = timers.scheduleRepeating(20ms, [&] {
        if (++ticks == 3)
            timer->invalidate();
    });
    // Room for about fifteen ticks of 20 ms, so a count of three means the timer stopped.
    QTest::qWait(300);
    EXPECT_EQ(ticks, 3);
    timer->invalidate(); // again: harmless
    timer.reset();
}

TEST(QtTimers, DestroyingTheTimerStopsIt) {
    QtTimers timers;
    int ticks = 0;
    auto timer = timers.scheduleRepeating(10ms, [&] { ++ticks; });
    QTest::qWait(100);
    EXPECT_GT(ticks, 0);
    timer.reset();
    const int atReset = ticks;
    QTest::qWait(100);
    EXPECT_EQ(ticks, atReset);
}

TEST(QtTimers, RunAfterRunsOnceNoEarlierThanTheDelay) {
    QtTimers timers;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> runs;
    auto held = std::make_shared<int>(7);
    timers.runAfter(150ms, [&runs, &clock, held] { runs.push_back(clock.elapsed()); });
    // From here the callback's own copy keeps the value alive until it runs.
    held.reset();
    QTest::qWait(400);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_GE(runs[0], 150);
}

// The blink must go on while the menu is open: QMenu runs a loop of its own.
TEST(QtTimers, TicksWhileAMenuIsOpen) {
    QtTimers timers;
    int ticks = 0;
    auto timer = timers.scheduleRepeating(20ms, [&] { ++ticks; });
    QMenu menu;
    menu.addAction(QStringLiteral("Go Live"));
    // Stays -1, and fails the check, if the menu never ran the closing callback.
    int ticksWhileOpen = -1;
    // exec() blocks until this closes the menu. About ten ticks fit in 200 ms; asking for five
    // leaves room for a slow machine.
    QTimer::singleShot(200, &menu, [&] {
        ticksWhileOpen = ticks;
        menu.close();
    });
    const int before = ticks;
    menu.exec(QPoint(10, 10));
    EXPECT_GE(ticksWhileOpen - before, 5);
}

} // namespace
} // namespace ondrala::linux_shell
