#pragma once
// While live, a monitor plugged in or a workspace added must not show the
// user's picture on air: every second the backdrop's settings are worked out
// again, and those the restore journal does not hold yet are recorded and
// changed. Settings it holds already are left alone, so a picture the user
// sets while live stays theirs.
#include "platform/Timers.h"

#include <chrono>
#include <functional>
#include <memory>

namespace ondrala {

class LiveScreenWatch {
  public:
    static constexpr std::chrono::milliseconds interval{1000};

    // `check` gives the new screens and workspaces the backdrop.
    LiveScreenWatch(Timers& timers, std::function<void()> check)
        : timers_(timers), check_(std::move(check)) {}

    // Watches while `live`, from now on; stops otherwise.
    void follow(bool live) {
        if (live && !timer_) {
            timer_ = timers_.scheduleRepeating(interval, check_);
        } else if (!live && timer_) {
            timer_->invalidate();
            timer_.reset();
        }
    }
    bool watching() const { return timer_ != nullptr; }

  private:
    Timers& timers_;
    std::function<void()> check_;
    std::unique_ptr<RepeatingTimer> timer_;
};

} // namespace ondrala
