/*
 * Turns a JSON restore record into setting addresses with their recorded values, told apart by key
 * prefix; entries of other shapes are skipped.
 */
#include "platform/linux/desktop/common/LegacyRestoreRecord.h"

#include "session/AtomicFile.h"

namespace ondrala::linux_desktop {

std::vector<std::pair<SettingAddress, SettingRead>>
readLegacyRestoreRecord(const std::filesystem::path& file) {
    std::vector<std::pair<SettingAddress, SettingRead>> settings;
    const auto text = readWholeFile(file);
    if (!text)
        return settings;
    // Parsing without exceptions gives a discarded value for malformed text, which is not an
    // object and so yields an empty list.
    const nlohmann::json record = nlohmann::json::parse(*text, nullptr, false);
    if (!record.is_object())
        return settings;
    for (const auto& [key, value] : record.items()) {
        if (key.rfind("xfconf:", 0) == 0) {
            settings.push_back({{"xfconf", "xfce4-desktop", key.substr(7)},
                                value.is_null() ? SettingRead() : SettingRead(value)});
        } else if (key.rfind("gsettings:", 0) == 0 && value.is_string()) {
            const std::string rest = key.substr(10);
            // Splits at the last slash: "gsettings:org.nemo.desktop/desktop-layout" gives
            // "org.nemo.desktop" and "desktop-layout".
            const auto slash = rest.rfind('/');
            if (slash == std::string::npos)
                continue;
            settings.push_back({{"gsettings", rest.substr(0, slash), rest.substr(slash + 1)},
                                SettingValue{{"gvariant", value}}});
        }
    }
    return settings;
}

} // namespace ondrala::linux_desktop
