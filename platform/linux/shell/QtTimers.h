#pragma once
// Timers on the Qt event loop of the main thread.
#include "platform/Timers.h"

namespace ondrala::linux_shell {

class QtTimers : public Timers {
  public:
    std::unique_ptr<RepeatingTimer> scheduleRepeating(std::chrono::milliseconds interval,
                                                      std::function<void()> tick) override;
    void runAfter(std::chrono::milliseconds delay, std::function<void()> task) override;
};

} // namespace ondrala::linux_shell
