#pragma once
// Time-driven work on the main thread's event loop.
#include <chrono>
#include <functional>
#include <memory>

namespace ondrala {

class RepeatingTimer {
  public:
    virtual ~RepeatingTimer() = default;
    // Stops the timer for good; no tick runs after this returns. Idempotent.
    virtual void invalidate() = 0;
};

class Timers {
  public:
    virtual ~Timers() = default;
    // Calls `tick` every `interval` on the main thread, also while a menu is
    // open, until the returned timer is invalidated or destroyed. Never fails.
    virtual std::unique_ptr<RepeatingTimer> scheduleRepeating(std::chrono::milliseconds interval,
                                                              std::function<void()> tick) = 0;
    // Runs `task` once on the main thread, no earlier than `delay` from now.
    // It cannot be cancelled and keeps what it captures until it has run.
    virtual void runAfter(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

} // namespace ondrala
