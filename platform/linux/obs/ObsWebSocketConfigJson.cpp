#include "platform/linux/obs/ObsWebSocketConfigJson.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

// The plugin reads config.json like this: a file it cannot parse, or whose
// top level is no object, counts as empty, and a key is taken only when its
// value has the right type (true/false, a whole number that is not negative,
// a string); anything else keeps the plugin's default for that key, as a
// missing key does. The defaults: the server off, port 4455, authentication
// on with an empty password. OBS writes the file again at its next start.
namespace ondrala::linux_obs {

namespace {

constexpr std::uint16_t defaultPort = 4455;

bool boolValue(const QJsonObject& config, QLatin1String key, bool fallback) {
    const QJsonValue value = config.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

// The plugin keeps the port in 16 bits, so a larger number wraps around, as
// the conversion it makes does. Port 0 would have OBS listen on a port the
// system chooses, which nobody can know: the default is tried then (the link
// says it waits for OBS), as for global.ini.
std::uint16_t portValue(const QJsonObject& config) {
    const QJsonValue value = config.value(QLatin1String("server_port"));
    // Qt keeps a number written without a fraction or an exponent as a whole
    // number, and any other as a double, which the plugin ignores.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        return defaultPort;
    const qint64 number = value.toInteger();
    if (number < 0)
        return defaultPort;
    const auto port = static_cast<std::uint16_t>(static_cast<quint64>(number) & 0xffffu);
    return port == 0 ? defaultPort : port;
}

} // namespace

ObsWebSocketSettings parseObsWebSocketConfigJson(std::string_view jsonText) {
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(jsonText.data(), static_cast<qsizetype>(jsonText.size())));
    const QJsonObject config = document.object(); // empty when it is no object
    ObsWebSocketSettings settings;
    if (!boolValue(config, QLatin1String("server_enabled"), false)) {
        settings.availability = ObsWebSocketSettings::Availability::ServerOff;
        return settings;
    }
    settings.availability = ObsWebSocketSettings::Availability::Enabled;
    settings.port = portValue(config);
    if (boolValue(config, QLatin1String("auth_required"), true)) {
        const QJsonValue password = config.value(QLatin1String("server_password"));
        settings.password = password.isString() ? password.toString().toStdString() : std::string();
    }
    return settings;
}

} // namespace ondrala::linux_obs
