#pragma once
// Desktop entries (*.desktop) in the XDG data directories: the names of
// applications, and where a given entry lives.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ondrala::linux_desktop {

struct DesktopEntry {
    std::string id; // the file name without ".desktop", subdirectories joined by '-'
    std::filesystem::path file;
    std::string name;           // Name=
    std::string startupWmClass; // StartupWMClass=, may be empty
};

// $XDG_DATA_HOME (else ~/.local/share) then $XDG_DATA_DIRS (else
// /usr/local/share:/usr/share), then Flatpak's exports (the user's under the
// data home, then the system's in /var/lib/flatpak) where those did not name
// them, each with "applications" appended; relative values are ignored, as
// the XDG rules say.
std::vector<std::filesystem::path> applicationDirectories();

// Every entry, the first of each id winning, as the XDG rules say.
std::vector<DesktopEntry> readDesktopEntries(const std::vector<std::filesystem::path>& directories);

// The entry of the file `fileName` (e.g. "com.obsproject.Studio.desktop").
std::optional<std::filesystem::path>
findDesktopFile(const std::vector<std::filesystem::path>& directories, const std::string& fileName);

// The application's name for a window of WM_CLASS (instance, className): the
// entry whose StartupWMClass is either, else whose id is either (ignoring
// case).
std::optional<std::string> nameForWindowClass(const std::vector<DesktopEntry>& entries,
                                              const std::string& instance,
                                              const std::string& className);

} // namespace ondrala::linux_desktop
