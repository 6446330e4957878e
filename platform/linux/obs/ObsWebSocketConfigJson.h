#pragma once
// OBS Studio 30 and later keep the WebSocket server's settings in a file of
// the plugin's own, plugin_config/obs-websocket/config.json beside
// global.ini:
//   {"server_enabled": true, "server_port": 4455, "auth_required": true,
//    "server_password": "...", "first_load": false, "alerts_enabled": false}
#include "platform/linux/obs/ObsWebSocketSettings.h"

#include <string_view>

namespace ondrala::linux_obs {

// The settings in config.json's text, read the way the plugin reads them.
ObsWebSocketSettings parseObsWebSocketConfigJson(std::string_view jsonText);

} // namespace ondrala::linux_obs
