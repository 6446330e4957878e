#include "platform/linux/obs/ObsWebSocketConfigJson.h"

#include <nlohmann/json.hpp>

// The plugin reads config.json with nlohmann's JSON, as this does, so that a
// file means the same to both: one it cannot parse, or whose top level is no
// object, counts as empty, and a key is taken only when its value has the
// right type (true/false, a whole number that is not negative, a string);
// anything else keeps the plugin's default for that key, as a missing key
// does. The defaults: the server off, port 4455, authentication on with an
// empty password. OBS writes the file again at its next start.
namespace ondrala::linux_obs {

namespace {

using json = nlohmann::json;

constexpr std::uint16_t defaultPort = 4455;

bool boolValue(const json& config, const char* key, bool fallback) {
    const auto it = config.find(key);
    return it != config.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The plugin keeps the port in 16 bits, so a larger number wraps around, as
// its conversion does. Port 0 would have OBS listen on a port the system
// chooses, which nobody can know: the default is tried then (the link says it
// waits for OBS), as for global.ini.
std::uint16_t portValue(const json& config) {
    const auto it = config.find("server_port");
    if (it == config.end() || !it->is_number_unsigned())
        return defaultPort;
    const auto port = static_cast<std::uint16_t>(it->get<json::number_unsigned_t>() & 0xffffu);
    return port == 0 ? defaultPort : port;
}

} // namespace

ObsWebSocketSettings parseObsWebSocketConfigJson(std::string_view jsonText) {
    json config = json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
    if (!config.is_object())
        config = json::object();
    ObsWebSocketSettings settings;
    if (!boolValue(config, "server_enabled", false)) {
        settings.availability = ObsWebSocketSettings::Availability::ServerOff;
        return settings;
    }
    settings.availability = ObsWebSocketSettings::Availability::Enabled;
    settings.port = portValue(config);
    if (boolValue(config, "auth_required", true)) {
        const auto password = config.find("server_password");
        settings.password = password != config.end() && password->is_string()
                                ? password->get<std::string>()
                                : std::string();
    }
    return settings;
}

} // namespace ondrala::linux_obs
