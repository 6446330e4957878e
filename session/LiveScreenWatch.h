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
// new workspace's properties later); then nothing until the next change.
#include "platform/DesktopChanges.h"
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

    // `check` gives the new screens and workspaces the backdrop.
    LiveScreenWatch(Timers& timers, DesktopChanges& changes, std::function<void()> check);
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
        std::function<void()> check;
    };
    void changed();
    void scheduleCheck(std::chrono::milliseconds delay);

    Timers& timers_;
    DesktopChanges& changes_;
    std::shared_ptr<Pending> pending_;
    std::unique_ptr<DesktopChangeSubscription> subscription_;
};

} // namespace ondrala
