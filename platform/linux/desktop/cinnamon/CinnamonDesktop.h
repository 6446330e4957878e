#pragma once
// Cinnamon's descriptor is cinnamonDesktop() (DesktopFamilies.h); what it is
// made of, for tests.
#include "platform/DesktopCapabilities.h"
#include "platform/linux/desktop/gnome/GSettingsPictures.h"

namespace ondrala::linux_desktop {

// Where Cinnamon keeps its picture: one for every monitor.
GSettingsBackground cinnamonBackground();

// How Cinnamon's desktop icons are hidden: nemo-desktop's layout, through
// the journal, with the switch earlier versions used still known.
IconsBySetting cinnamonIconSwitch();

} // namespace ondrala::linux_desktop
