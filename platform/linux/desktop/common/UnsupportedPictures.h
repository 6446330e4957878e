#pragma once
// The pictures of a desktop Ondrala cannot change: none is known, and setting
// one fails with the reason.
#include "platform/Screens.h"

namespace ondrala::linux_desktop {

class UnsupportedPictures : public DesktopPictures {
  public:
    explicit UnsupportedPictures(std::string desktopName);
    PictureLookup desktopImagePath(const Screen&) const override;
    std::optional<std::string> whyPicturesStay() const override;
    // None: going live leaves the picture as it is.
    Result<std::vector<SettingChange>> backdropChanges(const Screen&, const std::string&,
                                                       const PictureOptions&) const override;
    Status setDesktopImage(const Screen&, const std::string&,
                           const std::optional<PictureOptions>&) override;

  private:
    std::string desktopName_;
};

} // namespace ondrala::linux_desktop
