#pragma once
// The desktop's tools for each desktop: the icon setting and the streaming
// application.
#include "platform/Tools.h"
#include "platform/linux/desktop/DesktopSession.h"
#include "platform/linux/desktop/XfdesktopHealth.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace ondrala::linux_desktop {

// The table for `family`. `health` keeps xfdesktop working on XFCE (may be
// null elsewhere); `applicationDirs` is where OBS Studio's desktop entry is
// looked for.
DesktopToolTable linuxDesktopToolTable(DesktopFamily family,
                                       std::shared_ptr<XfdesktopHealth> health,
                                       const std::vector<std::filesystem::path>& applicationDirs);

} // namespace ondrala::linux_desktop
