#pragma once
// OBS Studio's own settings for its WebSocket server, read from the global.ini
// OBS keeps under the user's configuration directory, so the user never types
// the port or the password twice.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "session/XdgPaths.h"

namespace ondrala::linux_obs {

struct ObsWebSocketSettings {
    enum class Availability {
        NoSettings, // no global.ini: OBS Studio has never run for this user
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

// The settings in `globalIni`; NoSettings when the file cannot be read.
ObsWebSocketSettings readObsWebSocketSettings(const std::filesystem::path& globalIni);

} // namespace ondrala::linux_obs
