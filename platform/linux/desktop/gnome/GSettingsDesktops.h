#pragma once
// What the families that keep their desktop in GSettings (GNOME, Cinnamon,
// MATE) start the same way: the picture under the family's own schema, and
// do-not-disturb as one of its keys.
#include "platform/linux/desktop/common/DesktopFamilies.h"
#include "platform/linux/desktop/gnome/GSettingsPictures.h"

#include <string>

namespace ondrala::linux_desktop {

// The pictures in `background`'s schema, with a notice instead where that
// schema is not installed.
DesktopFamilyServices startWithGSettingsPictures(const DesktopContext& context,
                                                 const GSettingsBackground& background);

// Do-not-disturb as `schema`'s `key` set to `silencedValue`, where the schema
// is installed (it comes with the family's notification daemon).
DesktopFamilyServices withGSettingsSilence(DesktopFamilyServices services,
                                           const std::string& schema, const std::string& key,
                                           bool silencedValue);

} // namespace ondrala::linux_desktop
