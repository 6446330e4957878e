#pragma once
// plasmashell's word that an output's wallpaper changed (Plasma 6's
// wallpaperChanged on /PlasmaShell): the user's own picture, and a new
// output's desktop that plasmashell made a moment after the output came.
// Plasma 5 has no such signal, and then nothing is told here; the outputs
// themselves come through Qt's screens.
#include "platform/DesktopChanges.h"

namespace ondrala::linux_desktop {

class PlasmaWallpaperChanges : public DesktopChanges {
  public:
    std::unique_ptr<DesktopChangeSubscription> subscribe(std::function<void()> changed) override;
};

} // namespace ondrala::linux_desktop
