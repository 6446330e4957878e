/*
 * Works out where the user's data, configuration and shared data lie from environment variables,
 * read through a replaceable reader. Each lookup tries its own XDG variable and then a default;
 * only absolute paths are accepted. Nothing here creates a folder or checks that one exists.
 */
#include "session/XdgPaths.h"

#include "session/SupportDirectory.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace ondrala {

EnvironmentReader processEnvironment() {
    return [](const char* name) -> const char* { return std::getenv(name); };
}

namespace {

std::optional<std::filesystem::path> absoluteVariable(const EnvironmentReader& env,
                                                      const char* name) {
    const char* value = env(name);
    // An empty value fails this test as well, its first character being the terminator, so unset,
    // empty and relative all lead to the fallback.
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> underHome(const EnvironmentReader& env, const char* relative) {
    const auto home = absoluteVariable(env, "HOME");
    if (!home)
        return std::nullopt;
    return *home / relative;
}

} // namespace

std::optional<std::filesystem::path> xdgDataHome(const EnvironmentReader& env) {
    if (auto dir = absoluteVariable(env, "XDG_DATA_HOME"))
        return dir;
    return underHome(env, ".local/share");
}

std::optional<std::filesystem::path> xdgConfigHome(const EnvironmentReader& env) {
    if (auto dir = absoluteVariable(env, "XDG_CONFIG_HOME"))
        return dir;
    return underHome(env, ".config");
}

std::vector<std::filesystem::path> xdgDataDirs(const EnvironmentReader& env) {
    const char* value = env("XDG_DATA_DIRS");
    // Only an unset or empty variable brings the defaults in; a list holding nothing but relative
    // entries gives an empty result.
    const std::string_view list =
        value != nullptr && value[0] != '\0' ? value : "/usr/local/share:/usr/share";
    std::vector<std::filesystem::path> dirs;
    for (std::size_t start = 0; start <= list.size();) {
        // The last entry has no colon after it, so npos is cut to the list's length. For "/a:b:/c"
        // (length 7) the entries start at 0, 3 and 5; "b" is dropped, and start then becomes 8,
        // which ends the loop.
        const std::size_t colon = std::min(list.find(':', start), list.size());
        const std::string_view dir = list.substr(start, colon - start);
        if (!dir.empty() && dir[0] == '/')
            dirs.emplace_back(dir);
        start = colon + 1;
    }
    return dirs;
}

std::optional<std::filesystem::path> preferencesFilePath(const EnvironmentReader& env) {
    const auto config = xdgConfigHome(env);
    if (!config)
        return std::nullopt;
    return *config / programFolderName / "preferences.json";
}

Result<std::filesystem::path> XdgSupportLocation::applicationSupportDirectory() const {
    if (auto dir = xdgDataHome(env_))
        return *dir;
    // This reason is for callers that show it; programSupportDirectory reduces it to nullopt.
    return Status::failure("There is no place for Ondrala's files: neither XDG_DATA_HOME nor HOME "
                           "is set to an absolute path.");
}

pid_t PosixProcessInfo::processIdentifier() const {
    return ::getpid();
}

} // namespace ondrala
