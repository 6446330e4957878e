#pragma once
// Keeps xfdesktop able to follow its settings.
//
// xfdesktop 4.18 (and 4.20) drops one reference to its session-bus connection
// each time the file icons are hidden and takes only part of it back when they
// are shown. After a few hides in one process (the fifth at the earliest) it
// loses its bus name org.xfce.xfdesktop and from then on ignores every
// setting, pictures included, while it keeps running. A fresh process takes a
// few hides safely, so the hides are counted per process (ours, and those of
// anyone else seen on the bus) and, once the icons are shown again at the end
// of a live session, a process near the limit (or one whose history we do not
// know) is restarted off air. A watch on the bus name repairs one that breaks
// or crashes anyway soon after one of our changes, without stopping the event
// loop while the new process starts.
#include "platform/Status.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

class QDBusServiceWatcher;
class QObject;

namespace ondrala::linux_desktop {

class XfdesktopHealth {
  public:
    // Hides a process of ours takes before it is restarted; it breaks at the
    // fifth.
    static constexpr int safeHidesPerProcess = 3;

    // `display` is the X display whose xfdesktop is looked after ($DISPLAY).
    explicit XfdesktopHealth(std::string display);
    ~XfdesktopHealth();

    // Whether the xfdesktop on the display has lost its bus name, or has gone
    // since we saw it run (4.18 can also crash on quick picture changes).
    // Watches for `settle`: the name goes a few milliseconds after the change
    // that breaks it. With the name held it answers after one bus round trip.
    bool isBroken(std::chrono::milliseconds settle) const;
    // Ends xfdesktop and starts it again as the session would, and returns
    // once the new process holds the bus name; its hides count from zero.
    // Nothing happens when none runs and none ever did: the user may run XFCE
    // without the desktop.
    Status restart();
    // After a change: a broken xfdesktop is restarted. `settle` as above.
    Status repairIfBroken(std::chrono::milliseconds settle);
    // The same without waiting for the new process: it is taken as ours when
    // it takes the bus name. For use on air, where the event loop must keep
    // running (the windows are hidden from a timer).
    Status repairSoon();

    // The icons were just hidden, or shown. Hiding counts against the
    // process; showing restarts it when it has taken `safeHidesPerProcess`
    // hides or its history is unknown (it was running before we were), else
    // only repairs a broken one. Both then watch for a break.
    void iconsHidden();
    Status iconsShown();
    // Hides the running process is known to have taken (0 when its history
    // is unknown); others' hides count once their change signal has come in.
    int hidesTaken() const { return counted_ ? hides_ : 0; }
    // For a few seconds after one of our changes, a loss of the bus name
    // (a break, or a crash) is repaired as soon as the event loop runs.
    void watchAfterChange();
    // Before exiting, while a watch started by a change is still on: waits
    // for a break (at most `longestExitWait`, less when the watch ends
    // sooner) and repairs it, returning once the new process holds the bus
    // name. Right away when no change of ours is recent.
    Status settleBeforeExit();
    static constexpr std::chrono::milliseconds longestExitWait{1500};

  private:
    bool anyRunning() const;
    std::optional<pid_t> nameOwner() const;
    // Ends the running xfdesktop and starts a new one; false in `started`
    // when there was none to replace.
    Status replace(bool& started);
    void nameLost();
    void nameTaken();
    // The icon style as xfconf announces it, whoever changed it.
    void iconStyleChanged(bool fileIconsShown);

    std::string display_;
    mutable bool seenRunning_ = false;
    std::optional<pid_t> counted_; // the process whose hides we know
    int hides_ = 0;
    int ownHidesUnannounced_ = 0; // our hides whose change signal is still due
    bool iconsShownOnBus_ = true;
    bool adoptNextOwner_ = false; // a process we started takes the name soon
    std::chrono::steady_clock::time_point adoptUntil_;
    std::chrono::steady_clock::time_point watchUntil_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    std::unique_ptr<QObject> iconStyleListener_;
};

} // namespace ondrala::linux_desktop
