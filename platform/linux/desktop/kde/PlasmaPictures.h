#pragma once
// Desktop pictures on KDE Plasma: one desktop containment per output, whose
// wallpaper plugin and image settings are changed through plasmashell's
// scripting (PlasmaSettings) and so recorded in the restore journal. A
// screen is known by its output name; its containment is the one of the
// current activity whose screen area is the output's (Plasma's screen
// numbers follow output priority, so they are not matched by number).
#include "platform/Screens.h"
#include "platform/linux/desktop/kde/PlasmaShell.h"

#include <optional>
#include <string>

namespace ondrala::linux_desktop {

class PlasmaPictures : public DesktopPictures {
  public:
    PictureLookup desktopImagePath(const Screen& screen) const override;
    // The backdrop image stretched (FillMode 0) with the image plugin: the
    // image's settings first, the plugin last, so the screen changes once.
    Result<std::vector<SettingChange>>
    backdropChanges(const Screen& screen, const std::string& path,
                    const PictureOptions& options) const override;
    Status setDesktopImage(const Screen& screen, const std::string& path,
                           const std::optional<PictureOptions>& options) override;

  private:
    struct Containment {
        std::string id;
        std::string plugin;
        std::optional<std::string> image; // org.kde.image's Image, where set
    };
    Result<Containment> containmentOf(const Screen& screen) const;
    mutable PlasmaShell shell_;
};

} // namespace ondrala::linux_desktop
