#pragma once
// OBS Studio's own settings for its WebSocket server, so the user never types
// the port or the password twice: what they are, and how OBS 28 and 29 keep
// them in the [OBSWebSocket] section of global.ini (OBS 30 and later keep them
// in a file of the plugin's own, see ObsWebSocketConfigJson.h and
// ObsSettingsFiles.h).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "session/XdgPaths.h"

namespace ondrala::linux_obs {

struct ObsWebSocketSettings {
    enum class Availability {
        NoSettings, // no settings file: OBS Studio has never run for this user
        ServerOff,  // the server is switched off in OBS Studio
        Enabled,
    };
    Availability availability = Availability::NoSettings;
    std::uint16_t port = 4455;
    // Set when the server asks for authentication (it may be empty then).
    // Goes nowhere but into the authentication hash.
    std::optional<std::string> password;
    bool operator==(const ObsWebSocketSettings&) const = default;
};

// $XDG_CONFIG_HOME/obs-studio/global.ini (else ~/.config/...), where OBS keeps it.
std::optional<std::filesystem::path> obsGlobalIniPath(const EnvironmentReader& env);

// The [OBSWebSocket] section of a global.ini's text, read the way OBS reads it.
ObsWebSocketSettings parseObsWebSocketSettings(std::string_view iniText);

// Whether the [OBSWebSocket] section of a global.ini's text holds any of the
// server's settings. OBS 30 moves them into its plugin's config.json at
// start and leaves the section empty; while it holds one, OBS 28 and 29 read
// it and OBS 30 and later move it over what config.json held.
bool holdsObsWebSocketSettings(std::string_view iniText);

// The settings in `globalIni`; NoSettings when the file cannot be read.
ObsWebSocketSettings readObsWebSocketSettings(const std::filesystem::path& globalIni);

} // namespace ondrala::linux_obs
