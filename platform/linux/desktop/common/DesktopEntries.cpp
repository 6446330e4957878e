/*
 * Finds applications' desktop entries and matches windows to them. applicationDirectories gives
 * the search path in order of precedence, and readDesktopEntries and findDesktopFile walk such a
 * list from the front, so an earlier directory overrides a later one. nameForWindowClass then
 * searches the entries already read and touches no files.
 */
#include "platform/linux/desktop/common/DesktopEntries.h"

#include "platform/linux/DesktopEntryFile.h"
#include "platform/linux/desktop/common/AsciiText.h"
#include "session/XdgPaths.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace ondrala::linux_desktop {

namespace {

// Reads Name and StartupWMClass from the [Desktop Entry] group.
std::optional<DesktopEntry> readEntry(const std::filesystem::path& file, std::string id) {
    const auto keys = linux_platform::readDesktopEntryGroup(file);
    if (!keys)
        return std::nullopt;
    DesktopEntry entry{std::move(id), file, {}, {}};
    if (const auto name = keys->find("Name"); name != keys->end())
        entry.name = name->second;
    if (const auto wmClass = keys->find("StartupWMClass"); wmClass != keys->end())
        entry.startupWmClass = wmClass->second;
    // An entry without a name is of no use to nameForWindowClass, which returns that name, so it
    // counts as unreadable.
    if (entry.name.empty())
        return std::nullopt;
    return entry;
}

} // namespace

std::vector<std::filesystem::path> applicationDirectories() {
    const EnvironmentReader env = processEnvironment();
    std::vector<std::filesystem::path> directories;
    const auto home = xdgDataHome(env);
    if (home)
        directories.push_back(*home);
    for (auto& dir : xdgDataDirs(env))
        directories.push_back(std::move(dir));
    // Flatpak exports its applications' entries here, and its login script
    // adds these to XDG_DATA_DIRS; a session that did not run it (a display
    // manager's, a program started before the first Flatpak was installed)
    // still finds a Flatpak's entry, after every other.
    std::vector<std::filesystem::path> flatpakExports;
    if (home)
        flatpakExports.push_back(*home / "flatpak/exports/share");
    flatpakExports.emplace_back("/var/lib/flatpak/exports/share");
    for (auto& dir : flatpakExports) {
        // Compared before "applications" is appended, while both sides are still plain data
        // directories. An export that XDG_DATA_DIRS already names keeps its earlier place and is
        // not listed twice.
        if (std::find(directories.begin(), directories.end(), dir) == directories.end())
            directories.push_back(std::move(dir));
    }
    for (auto& dir : directories)
        dir /= "applications";
    return directories;
}

std::vector<DesktopEntry>
readDesktopEntries(const std::vector<std::filesystem::path>& directories) {
    std::vector<DesktopEntry> entries;
    std::set<std::string> seen;
    for (const auto& directory : directories) {
        // With an error code the iterator does not throw for a directory that is missing or cannot
        // be opened; the loop is then skipped and the next directory is tried.
        std::error_code error;
        auto it = std::filesystem::recursive_directory_iterator(directory, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator();
             it.increment(error)) {
            const std::filesystem::path& file = it->path();
            if (file.extension() != ".desktop")
                continue;
            // The id comes from the path below the directory: "kde/viewer.desktop" is cut to
            // "kde/viewer" and becomes "kde-viewer". The extension check above guarantees that the
            // suffix being cut is there.
            std::string id = std::filesystem::relative(file, directory, error).string();
            id.resize(id.size() - std::string(".desktop").size());
            std::replace(id.begin(), id.end(), '/', '-');
            // The id is claimed before the file is read, so an entry that readEntry rejects still
            // hides those with the same id in later directories.
            if (!seen.insert(id).second)
                continue;
            if (auto entry = readEntry(file, id))
                entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::optional<std::filesystem::path>
findDesktopFile(const std::vector<std::filesystem::path>& directories,
                const std::string& fileName) {
    for (const auto& directory : directories) {
        std::error_code error;
        if (std::filesystem::is_regular_file(directory / fileName, error))
            return directory / fileName;
    }
    return std::nullopt;
}

std::optional<std::string> nameForWindowClass(const std::vector<DesktopEntry>& entries,
                                              const std::string& instance,
                                              const std::string& className) {
    for (const auto& entry : entries) {
        // An exact, case-sensitive match. Entries without StartupWMClass are skipped, or they
        // would match a window whose class or instance is empty.
        if (!entry.startupWmClass.empty() &&
            (entry.startupWmClass == className || entry.startupWmClass == instance))
            return entry.name;
    }
    const std::string lowerClass = asciiLowercase(className);
    const std::string lowerInstance = asciiLowercase(instance);
    // A second pass, so that a declared StartupWMClass anywhere in the list beats an id match
    // nearer the front. Here case is ignored: class "Viewer" finds the id "viewer".
    for (const auto& entry : entries) {
        const std::string id = asciiLowercase(entry.id);
        if ((!lowerClass.empty() && id == lowerClass) ||
            (!lowerInstance.empty() && id == lowerInstance))
            return entry.name;
    }
    return std::nullopt;
}

} // namespace ondrala::linux_desktop
