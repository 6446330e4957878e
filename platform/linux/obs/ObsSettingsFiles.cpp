/*
 * Finds the OBS installs' settings folders, picks the one whose files are newest and reads its
 * WebSocket settings. File times decide between installs; within the chosen install the contents
 * of global.ini decide which file is parsed. The folder list comes from the environment reader,
 * and nothing is kept between calls.
 */
#include "platform/linux/obs/ObsSettingsFiles.h"

#include "platform/linux/obs/ObsWebSocketConfigJson.h"
#include "session/AtomicFile.h"

#include <optional>
#include <string>

namespace ondrala::linux_obs {

namespace {

using Clock = std::filesystem::file_time_type;

// The error_code overload reports a missing file as an error instead of throwing; here that means
// no time.
std::optional<Clock> writtenAt(const std::filesystem::path& file) {
    std::error_code error;
    const Clock time = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return time;
}

// When the install's settings were last written; nullopt when it has none.
std::optional<Clock> lastWritten(const std::filesystem::path& settingsDirectory) {
    std::optional<Clock> latest;
    for (const auto& file :
         {globalIniIn(settingsDirectory), webSocketConfigJsonIn(settingsDirectory)}) {
        // The newer file speaks for the install: global.ini from 10:00 and config.json from 12:00
        // give 12:00.
        if (const auto time = writtenAt(file); time && (!latest || *time > *latest))
            latest = time;
    }
    return latest;
}

} // namespace

std::vector<std::filesystem::path> obsSettingsDirectories(const EnvironmentReader& env) {
    std::vector<std::filesystem::path> directories;
    if (const auto native = obsGlobalIniPath(env))
        directories.push_back(native->parent_path());
    // An unset, empty or relative HOME adds no Flatpak folder.
    if (const char* home = env("HOME"); home && home[0] == '/')
        directories.push_back(std::filesystem::path(home) /
                              ".var/app/com.obsproject.Studio/config/obs-studio");
    return directories;
}

std::filesystem::path globalIniIn(const std::filesystem::path& settingsDirectory) {
    return settingsDirectory / "global.ini";
}

std::filesystem::path webSocketConfigJsonIn(const std::filesystem::path& settingsDirectory) {
    return settingsDirectory / "plugin_config" / "obs-websocket" / "config.json";
}

ObsWebSocketSettings readObsInstallSettings(const std::filesystem::path& settingsDirectory) {
    const std::optional<std::string> ini = readWholeFile(globalIniIn(settingsDirectory));
    // The file being there is not enough: a global.ini without such settings must let config.json
    // have its say.
    if (ini && holdsObsWebSocketSettings(*ini))
        return parseObsWebSocketSettings(*ini);
    if (const auto json = readWholeFile(webSocketConfigJsonIn(settingsDirectory)))
        return parseObsWebSocketConfigJson(*json);
    ObsWebSocketSettings settings;
    if (ini)
        settings.availability = ObsWebSocketSettings::Availability::ServerOff;
    return settings;
}

ObsWebSocketSettings
readObsStudioSettings(const std::vector<std::filesystem::path>& settingsDirectories) {
    const std::filesystem::path* chosen = nullptr;
    std::optional<Clock> chosenTime;
    for (const auto& directory : settingsDirectories) {
        // A folder with neither file has no time and is passed over. The strict comparison keeps
        // the earlier folder when times are equal.
        if (const auto time = lastWritten(directory);
            time && (!chosenTime || *time > *chosenTime)) {
            chosen = &directory;
            chosenTime = time;
        }
    }
    return chosen ? readObsInstallSettings(*chosen) : ObsWebSocketSettings{};
}

} // namespace ondrala::linux_obs
