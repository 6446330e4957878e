#pragma once
// What GNOME Shell adds to the GNOME family when it is the session's shell:
// the desktop icons (the desktop-icons extension, turned off while live
// through the journal) and other windows, native Wayland ones included,
// through Ondrala's own shell extension.
#include "platform/linux/desktop/common/DesktopFamilies.h"

namespace ondrala::linux_desktop {

inline constexpr const char* desktopIconsExtensionUuid = "ding@rastersoft.com";

// Adds them where GNOME Shell runs; otherwise returns `services` as they are.
DesktopFamilyServices withGnomeShell(DesktopFamilyServices services);

} // namespace ondrala::linux_desktop
