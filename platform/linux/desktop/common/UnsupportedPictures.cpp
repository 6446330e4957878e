/*
 * Answers for a desktop whose picture can't be set: lookups find nothing, no backdrop changes are
 * asked for, and setting a picture fails with a message that names the desktop.
 */
#include "platform/linux/desktop/common/UnsupportedPictures.h"

namespace ondrala::linux_desktop {

UnsupportedPictures::UnsupportedPictures(std::string desktopName)
    : desktopName_(std::move(desktopName)) {}

PictureLookup UnsupportedPictures::desktopImagePath(const Screen&) const {
    return PictureLookup(std::nullopt); // no picture known
}

std::optional<std::string> UnsupportedPictures::whyPicturesStay() const {
    return "Ondrala can't change the desktop picture on " + desktopName_ +
           ": the picture stays as it is while live.";
}

// An empty list is a success, unlike the failure from setDesktopImage: with nothing to change,
// nothing has gone wrong.
Result<std::vector<SettingChange>>
UnsupportedPictures::backdropChanges(const Screen&, const std::string&,
                                     const PictureOptions&) const {
    return std::vector<SettingChange>{}; // the picture stays as it is
}

Status UnsupportedPictures::setDesktopImage(const Screen&, const std::string&,
                                            const std::optional<PictureOptions>&) {
    return Status::failure("Ondrala cannot change the desktop picture on " + desktopName_);
}

} // namespace ondrala::linux_desktop
