#pragma once
// xfconf's changes to the desktop's backdrop settings (channel
// xfce4-desktop, properties under /backdrop/): xfdesktop writes a new
// monitor's or workspace's properties when it first shows them, and the
// user's own picture comes so too.
#include "platform/DesktopChanges.h"

namespace ondrala::linux_desktop {

class XfconfDesktopChanges : public DesktopChanges {
  public:
    // Listens on the session bus; where xfconfd never answers, nothing is
    // told.
    std::unique_ptr<DesktopChangeSubscription> subscribe(std::function<void()> changed) override;
};

} // namespace ondrala::linux_desktop
