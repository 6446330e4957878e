#pragma once
// Cinnamon's descriptor is cinnamonDesktop() (DesktopFamilies.h); what it is
// made of, for tests.
#include "platform/DesktopCapabilities.h"

namespace ondrala::linux_desktop {

// How Cinnamon's desktop icons are hidden: nemo-desktop's layout, through
// the journal, with the switch earlier versions used still known.
IconsBySetting cinnamonIconSwitch();

} // namespace ondrala::linux_desktop
