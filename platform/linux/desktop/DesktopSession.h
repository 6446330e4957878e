#pragma once
// Which desktop the program runs on, read from $XDG_CURRENT_DESKTOP: it
// decides where pictures and the icon setting live.
#include <string_view>

namespace ondrala::linux_desktop {

enum class DesktopFamily {
    Xfce,     // xfconf, channel xfce4-desktop
    Gnome,    // org.gnome.desktop.background (GNOME, Ubuntu, Budgie, Pantheon, Unity)
    Cinnamon, // org.cinnamon.desktop.background, icons by Nemo
    Mate,     // org.mate.background
    Other,    // no known place for pictures
};

// $XDG_CURRENT_DESKTOP is a colon-separated list, most specific first
// ("ubuntu:GNOME", "Budgie:GNOME", "X-Cinnamon"); the first name we know
// decides. Case does not matter.
DesktopFamily desktopFamilyFrom(std::string_view xdgCurrentDesktop);

// For messages to the user.
const char* displayName(DesktopFamily family);

} // namespace ondrala::linux_desktop
