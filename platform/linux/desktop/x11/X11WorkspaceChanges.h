#pragma once
// Workspaces added or removed, as the window manager tells through the root
// window's _NET_NUMBER_OF_DESKTOPS. Each subscription has an X connection of
// its own, read as its events come, so that no other part's replies are
// mixed with them and nothing is listened to while not subscribed.
#include "platform/DesktopChanges.h"

#include <string>

namespace ondrala::linux_desktop {

class X11WorkspaceChanges : public DesktopChanges {
  public:
    // `display` as in $DISPLAY. Where no X server answers, nothing is told.
    explicit X11WorkspaceChanges(std::string display) : display_(std::move(display)) {}
    std::unique_ptr<DesktopChangeSubscription> subscribe(std::function<void()> changed) override;

  private:
    std::string display_;
};

} // namespace ondrala::linux_desktop
