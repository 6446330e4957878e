#pragma once
// What the settings scripts run in plasmashell take and give back: an
// address as the scripts take it, and the values a read answers.
#include "platform/DesktopSettings.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <vector>

namespace ondrala::linux_desktop {

// {"id", "group", "key"}: the containment's id (-1 for one that is not a
// number, which no containment has), the group path and key that the
// address's key names, its last part after '/' being the key ("group" empty
// for the wallpaper plugin itself).
nlohmann::json plasmaScriptAddress(const SettingAddress& address);

// The values of a read script's answer for `count` addresses: {"value": v}
// gives v, anything else (absent, the containment gone) nothing to put back.
// A failure when the answer is not a list of `count` items.
Result<std::vector<SettingRead>> plasmaValuesRead(const nlohmann::json& answer, std::size_t count);

} // namespace ondrala::linux_desktop
