#pragma once
// desktop-restore.json, where earlier versions of Ondrala kept the user's
// desktop settings they changed besides the pictures in the state file. It is
// read once at start and folded into the restore journal, so that a session
// begun before an upgrade loses nothing.
#include "platform/DesktopSettings.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace ondrala::linux_desktop {

// Each setting kept, with the user's value (nullopt: it was absent). Keys
// "xfconf:<property>" are xfce4-desktop's; "gsettings:<schema>/<key>" hold
// GVariant text. Empty when the file is missing or unreadable.
std::vector<std::pair<SettingAddress, SettingRead>>
readLegacyRestoreRecord(const std::filesystem::path& file);

} // namespace ondrala::linux_desktop
