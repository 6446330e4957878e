#pragma once
// Keeps xfdesktop able to follow its settings.
//
// xfdesktop 4.18 (and 4.20) drops one reference to its session-bus connection
// each time the file icons are hidden and takes only part of it back when they
// are shown. After a few hides in one process it loses its bus name
// org.xfce.xfdesktop and from then on ignores every setting, pictures
// included, while it keeps running. A fresh process can take a hide safely, so
// the icons being shown again at the end of a live session is followed by a
// restart, and every change is followed by a check that repairs a broken one.
#include "platform/Status.h"

#include <chrono>
#include <string>

namespace ondrala::linux_desktop {

class XfdesktopHealth {
  public:
    // `display` is the X display whose xfdesktop is looked after ($DISPLAY).
    explicit XfdesktopHealth(std::string display);

    // Whether the xfdesktop on the display has lost its bus name, or has gone
    // since we saw it run (4.18 can also crash on quick picture changes).
    // Watches for `settle`: the name goes a few milliseconds after the change
    // that breaks it.
    bool isBroken(std::chrono::milliseconds settle) const;
    // Ends xfdesktop (asking it first; a broken one no longer listens) and
    // starts it again as the session would. Nothing happens when none runs
    // and none ever did: the user may run XFCE without the desktop.
    Status restart();
    // After a change: a broken xfdesktop is restarted. `settle` as above.
    Status repairIfBroken(std::chrono::milliseconds settle);

  private:
    bool anyRunning() const;

    std::string display_;
    mutable bool seenRunning_ = false;
};

} // namespace ondrala::linux_desktop
