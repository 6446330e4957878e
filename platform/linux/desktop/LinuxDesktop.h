#pragma once
// The desktop-facing half of the Linux platform: screens and their pictures,
// the other applications' windows, and the desktop's tools. Chosen once at
// start from the session the program runs in.
#include "platform/Applications.h"
#include "platform/Screens.h"
#include "platform/Tools.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrala::linux_desktop {

struct LinuxDesktop {
    std::unique_ptr<Screens> screens;
    std::unique_ptr<DesktopPictures> pictures;
    std::unique_ptr<Applications> applications;
    DesktopToolTable toolTable;
    // Said to the user once at start: what cannot work on this desktop
    // (pictures that can't be changed, no window list on Wayland, ...).
    std::vector<std::string> startupNotices;
};

// Picks the backends from the environment ($XDG_CURRENT_DESKTOP, X11 or
// Wayland). A QGuiApplication must exist. `supportDir` is the program's own
// data directory (where a backend keeps what it must put back), or nullopt
// when the user has none.
LinuxDesktop makeLinuxDesktop(const std::optional<std::filesystem::path>& supportDir);

} // namespace ondrala::linux_desktop
