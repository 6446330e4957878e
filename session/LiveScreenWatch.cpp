#include "session/LiveScreenWatch.h"

namespace ondrala {

LiveScreenWatch::LiveScreenWatch(Timers& timers, DesktopChanges& changes,
                                 std::function<void()> check)
    : timers_(timers), changes_(changes), pending_(std::make_shared<Pending>()) {
    pending_->check = std::move(check);
}

// The checks still on the timers see the watch gone through their weak
// reference.
LiveScreenWatch::~LiveScreenWatch() = default;

void LiveScreenWatch::follow(bool live) {
    if (live && !subscription_) {
        subscription_ = changes_.subscribe([this] { changed(); });
    } else if (!live && subscription_) {
        subscription_.reset();
        ++pending_->generation;
    }
}

void LiveScreenWatch::checkSoon() {
    scheduleCheck(checksAfterChange.front());
}

void LiveScreenWatch::changed() {
    // A new generation makes every check scheduled before this one moot.
    ++pending_->generation;
    for (const auto delay : checksAfterChange)
        scheduleCheck(delay);
}

void LiveScreenWatch::scheduleCheck(std::chrono::milliseconds delay) {
    timers_.runAfter(delay,
                     [weak = std::weak_ptr<Pending>(pending_), generation = pending_->generation] {
                         const auto pending = weak.lock();
                         if (pending && pending->generation == generation)
                             pending->check();
                     });
}

} // namespace ondrala
