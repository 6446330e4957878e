#include "platform/linux/desktop/kde/PlasmaSettings.h"

#include "platform/linux/desktop/kde/KConfigKeys.h"
#include "platform/linux/desktop/kde/PlasmaScriptData.h"
#include "session/XdgPaths.h"

namespace ondrala::linux_desktop {

namespace {

constexpr const char* appletsrc = "plasma-org.kde.plasma.desktop-appletsrc";

// Reads each address: {"value": v}, {} when absent, {"missing": true} when
// the containment is gone. Plasma keeps every value as text (a number
// written comes back as its text), so values are read and compared as text.
constexpr const char* readScript = R"(
var out = [];
for (var i = 0; i < input.length; i++) {
    var a = input[i], d = desktopById(a.id);
    if (!d) { out.push({missing: true}); continue; }
    if (a.group.length == 0) { out.push({value: d.wallpaperPlugin}); continue; }
    d.currentConfigGroup = a.group;
    out.push(d.configKeys.indexOf(a.key) >= 0 ? {value: String(d.readConfig(a.key))} : {});
}
print(JSON.stringify(out));
)";

// Writes each {id, group, key, value}; answers per write whether its
// containment was there.
constexpr const char* writeScript = R"(
var out = [];
for (var i = 0; i < input.length; i++) {
    var a = input[i], d = desktopById(a.id);
    if (!d) { out.push(false); continue; }
    if (a.group.length == 0) {
        d.wallpaperPlugin = a.value;
    } else {
        d.currentConfigGroup = a.group;
        d.writeConfig(a.key, a.value);
    }
    out.push(true);
}
print(JSON.stringify(out));
)";

constexpr const char* reloadScript = R"(
for (var i = 0; i < input.length; i++) {
    var d = desktopById(input[i]);
    if (d) d.reloadConfig();
}
print("[]");
)";

// Away (answers each containment's plugin), then back in a second call.
constexpr const char* switchAwayScript = R"(
var out = [];
for (var i = 0; i < input.length; i++) {
    var d = desktopById(input[i]);
    if (!d) continue;
    var plugin = d.wallpaperPlugin;
    d.wallpaperPlugin = plugin == "org.kde.color" ? "org.kde.image" : "org.kde.color";
    out.push({id: input[i], plugin: plugin});
}
print(JSON.stringify(out));
)";

constexpr const char* switchBackScript = R"(
for (var i = 0; i < input.length; i++) {
    var d = desktopById(input[i].id);
    if (d) d.wallpaperPlugin = input[i].plugin;
}
print("[]");
)";

} // namespace

Result<std::vector<SettingRead>>
PlasmaSettings::read(const std::vector<SettingAddress>& addresses) {
    nlohmann::json input = nlohmann::json::array();
    for (const auto& address : addresses)
        input.push_back(plasmaScriptAddress(address));
    Result<nlohmann::json> answer = shell_.evaluate(readScript, input);
    if (!answer)
        return answer.status();
    return plasmaValuesRead(*answer, addresses.size());
}

Status PlasmaSettings::write(const SettingAddress& address, const SettingValue& value) {
    return change({{address, value}}).front();
}

Status PlasmaSettings::reset(const SettingAddress& address) {
    return change({{address, std::nullopt}}).front();
}

Status PlasmaSettings::deleteKey(const SettingAddress& address) {
    const nlohmann::json where = plasmaScriptAddress(address);
    const auto config = xdgConfigHome(processEnvironment());
    if (!config)
        return Status::failure("Ondrala cannot remove " + address.describe() +
                               ": there is no home directory to find Plasma's settings in.");
    std::vector<std::string> groups{"Containments", address.group};
    for (const auto& group : where["group"])
        groups.push_back(group.get<std::string>());
    if (Status removed = removeKConfigKey(*config / appletsrc, groups, where["key"]); !removed)
        return Status::failure("Ondrala could not remove " + address.describe() + ": " +
                               removed.description());
    reloaded_.insert(address.group);
    return Status::success();
}

std::vector<Status> PlasmaSettings::change(const std::vector<SettingWrite>& writes) {
    std::vector<Status> results(writes.size(), Status::success());
    // Deletions first, on disk, and the containments re-read their config
    // before anything is written through the shell: a re-read after the
    // writes could undo those not yet saved.
    std::set<std::string> deleted;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const auto& [address, value] = writes[i];
        if (value)
            continue;
        if (address.key == plasmaWallpaperPlugin) {
            // A containment always has a plugin: Plasma's default is the image.
            continue;
        }
        results[i] = deleteKey(address);
        if (results[i])
            deleted.insert(address.group);
    }
    if (!deleted.empty()) {
        nlohmann::json ids = nlohmann::json::array();
        for (const auto& id : deleted)
            ids.push_back(plasmaScriptAddress({plasmaStore, id, plasmaWallpaperPlugin})["id"]);
        if (Result<nlohmann::json> reloaded = shell_.evaluate(reloadScript, ids); !reloaded) {
            for (std::size_t i = 0; i < writes.size(); ++i) {
                if (!writes[i].second && deleted.count(writes[i].first.group))
                    results[i] = reloaded.status();
            }
        }
    }

    nlohmann::json input = nlohmann::json::array();
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const auto& [address, value] = writes[i];
        if (value || address.key == plasmaWallpaperPlugin) {
            nlohmann::json item = plasmaScriptAddress(address);
            item["value"] = value ? *value : SettingValue("org.kde.image");
            input.push_back(std::move(item));
            positions.push_back(i);
        }
    }
    if (!input.empty()) {
        Result<nlohmann::json> written = shell_.evaluate(writeScript, input);
        for (std::size_t n = 0; n < positions.size(); ++n) {
            if (!written)
                results[positions[n]] = written.status();
            // A containment that is gone took its settings with it: there
            // is nothing to put back, and nothing to keep trying.
        }
    }
    return results;
}

void PlasmaSettings::changed() {
    if (reloaded_.empty())
        return;
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& id : reloaded_)
        ids.push_back(plasmaScriptAddress({plasmaStore, id, plasmaWallpaperPlugin})["id"]);
    reloaded_.clear();
    // Two calls: the live wallpaper reloads, with the deleted keys' defaults.
    if (Result<nlohmann::json> away = shell_.evaluate(switchAwayScript, ids); away)
        (void)shell_.evaluate(switchBackScript, *away);
}

} // namespace ondrala::linux_desktop
