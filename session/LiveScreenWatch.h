#pragma once
// While live, a monitor plugged in or a workspace added must not show the
// user's picture on air: after the desktop says something changed, the
// backdrop's settings are worked out again, and those the restore journal
// does not hold yet are recorded and changed. Settings it holds already are
// left alone, so a picture the user sets while live stays theirs.
//
// Nothing runs while nothing happens: the watch listens to the desktop's
// changes while live and not otherwise. A burst of changes (a monitor's
// outputs, a workspace's dozen properties) makes one check shortly after
// the last of them, and the same again twice a little later, as desktops
// give a new screen or workspace its settings a moment after telling of it
// (plasmashell makes a new output's containment later, xfdesktop writes a
// new workspace's properties later); then nothing until the next change. A
// check that fails (a settings service that hangs) is tried again every few
// seconds until one succeeds: a screen on air must not keep the user's
// picture until the desktop happens to change again.
#include "platform/DesktopChanges.h"
#include "platform/Status.h"
#include "platform/Timers.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace ondrala {

class LiveScreenWatch {
  public:
    // When the checks run after the last change of a burst. The first is
    // late enough to gather a burst into one.
    static constexpr std::array<std::chrono::milliseconds, 2> checksAfterChange{
        std::chrono::milliseconds(300), std::chrono::milliseconds(1500)};
    // How long after a failed check it runs again.
    static constexpr std::chrono::milliseconds retryAfterFailure{2000};

    // `check` gives the new screens and workspaces the backdrop; a failure
    // makes it run again later.
    LiveScreenWatch(Timers& timers, DesktopChanges& changes, std::function<Status()> check);
    ~LiveScreenWatch();
    LiveScreenWatch(const LiveScreenWatch&) = delete;
    LiveScreenWatch& operator=(const LiveScreenWatch&) = delete;

    // Watches while `live`, from now on; stops otherwise (a check already
    // due does not run).
    void follow(bool live);
    bool watching() const { return subscription_ != nullptr; }
    // One check soon, as after a change: for what changed while no program
    // watched (a start that finds the session live).
    void checkSoon();

  private:
    // Shared with the checks waiting on the timers, which cannot be
    // cancelled: a check runs only if no later change or stop came since it
    // was scheduled and the watch still exists.
    struct Pending {
        std::uint64_t generation = 0;
        std::function<Status()> check;
        // A retry after a failure is waiting: a failure of the checks
        // that follow a change schedules one retry, not one each.
        bool retrying = false;
    };
    void changed();
    static void scheduleCheck(Timers& timers, const std::shared_ptr<Pending>& pending,
                              std::chrono::milliseconds delay, bool retry);

    Timers& timers_;
    DesktopChanges& changes_;
    std::shared_ptr<Pending> pending_;
    std::unique_ptr<DesktopChangeSubscription> subscription_;
};

} // namespace ondrala
