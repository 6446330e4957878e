#pragma once
// Screens added, removed or moved, as Qt reports them: a monitor plugged in
// or out, an output's mode changed. Every family's screens come so, on
// X11 from RandR and on Wayland from the compositor's outputs.
#include "platform/DesktopChanges.h"

namespace ondrala::linux_desktop {

class QtScreenChanges : public DesktopChanges {
  public:
    // A QGuiApplication must exist.
    std::unique_ptr<DesktopChangeSubscription> subscribe(std::function<void()> changed) override;
};

} // namespace ondrala::linux_desktop
