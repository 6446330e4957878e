#include "session/LiveScreenWatch.h"

namespace ondrala {

LiveScreenWatch::LiveScreenWatch(Timers& timers, DesktopChanges& changes,
                                 std::function<Status()> check)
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
        pending_->retrying = false;
    }
}

void LiveScreenWatch::checkSoon() {
    scheduleCheck(timers_, pending_, checksAfterChange.front(), /*retry=*/false);
}

void LiveScreenWatch::changed() {
    // A new generation makes every check scheduled before this one moot.
    ++pending_->generation;
    pending_->retrying = false;
    for (const auto delay : checksAfterChange)
        scheduleCheck(timers_, pending_, delay, /*retry=*/false);
}

void LiveScreenWatch::scheduleCheck(Timers& timers, const std::shared_ptr<Pending>& pending,
                                    std::chrono::milliseconds delay, bool retry) {
    timers.runAfter(delay, [&timers, retry, weak = std::weak_ptr<Pending>(pending),
                            generation = pending->generation] {
        const auto pending = weak.lock();
        if (!pending || pending->generation != generation)
            return;
        if (pending->check()) {
            pending->retrying = false;
            return;
        }
        // One retry waits at a time; it schedules the next itself.
        if (pending->retrying && !retry)
            return;
        pending->retrying = true;
        scheduleCheck(timers, pending, retryAfterFailure, /*retry=*/true);
    });
}

} // namespace ondrala
