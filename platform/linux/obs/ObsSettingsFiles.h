#pragma once
// Where OBS Studio keeps its WebSocket server's settings, and which of its
// files and installs holds the ones OBS uses.
//
// An install's settings folder ("obs-studio") holds global.ini, where OBS 28
// and 29 keep them in an [OBSWebSocket] section, and
// plugin_config/obs-websocket/config.json, where OBS 30 and later keep them.
// OBS 30 moves the section's keys into config.json at start and leaves the
// section empty.
#include "platform/linux/obs/ObsWebSocketSettings.h"

#include <filesystem>
#include <vector>

namespace ondrala::linux_obs {

// The settings folders of the installs OBS may run from, in order of
// preference: the distribution's (under $XDG_CONFIG_HOME, else ~/.config),
// then the Flatpak's, whose sandbox has ~/.var/app/com.obsproject.Studio/config
// for its configuration home whatever the session's variables say. Empty
// without a home directory.
std::vector<std::filesystem::path> obsSettingsDirectories(const EnvironmentReader& env);

std::filesystem::path globalIniIn(const std::filesystem::path& settingsDirectory);
std::filesystem::path webSocketConfigJsonIn(const std::filesystem::path& settingsDirectory);

// The settings of the install in `settingsDirectory`, as the OBS of either
// generation would start with them: global.ini's section while it holds any
// key (OBS 28 and 29 read nothing else; OBS 30 and later move it over
// config.json), else config.json, else OBS's defaults (the server off) when
// global.ini is there. NoSettings when neither file is.
ObsWebSocketSettings readObsInstallSettings(const std::filesystem::path& settingsDirectory);

// The settings of the install among `settingsDirectories` whose files were
// written last, the first on a tie; NoSettings when none has any.
//
// Both folders are there when the user has moved from one OBS to the other:
// neither removing the package nor `flatpak uninstall` takes the settings
// away. The one in use is the one written last: OBS writes global.ini
// whenever it quits, and config.json whenever the server's settings are saved
// in its dialog. A fixed order would follow an OBS no longer run (and
// switching the server on in the other would not be seen).
ObsWebSocketSettings
readObsStudioSettings(const std::vector<std::filesystem::path>& settingsDirectories);

} // namespace ondrala::linux_obs
