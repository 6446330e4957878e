/*
 * Converts setting addresses into the JSON that the Plasma scripts take, and a read script's
 * answer back into values.
 */
#include "platform/linux/desktop/kde/PlasmaScriptData.h"

#include "platform/linux/desktop/kde/PlasmaSettings.h"

namespace ondrala::linux_desktop {

nlohmann::json plasmaScriptAddress(const SettingAddress& address) {
    nlohmann::json group = nlohmann::json::array();
    std::string key = address.key;
    // The scripts take an empty group to mean the wallpaper plugin itself, so a config key needs
    // at least one '/'. "A/B/C" gives the group ["A", "B"] and the key "C".
    if (key != plasmaWallpaperPlugin) {
        std::size_t start = 0;
        for (std::size_t slash; (slash = key.find('/', start)) != std::string::npos;
             start = slash + 1)
            group.push_back(key.substr(start, slash - start));
        key = key.substr(start);
    }
    // stoll throws on text that is no number or is out of range; the id then stays -1.
    long long id = -1;
    try {
        id = std::stoll(address.group);
    } catch (...) {
    }
    return {{"id", id}, {"group", group}, {"key", key}};
}

Result<std::vector<SettingRead>> plasmaValuesRead(const nlohmann::json& answer, std::size_t count) {
    // Values are matched to the requested addresses by position, so the counts must agree.
    if (!answer.is_array() || answer.size() != count)
        return Status::failure("Plasma's shell gave an unexpected answer about its wallpapers.");
    std::vector<SettingRead> values;
    for (const auto& item : answer) {
        // A containment that is gone has nothing left to put back.
        if (item.contains("value"))
            values.emplace_back(item["value"]);
        else
            values.emplace_back(std::nullopt);
    }
    return values;
}

} // namespace ondrala::linux_desktop
