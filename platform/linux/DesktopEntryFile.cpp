/*
 * Reads the whole file into memory, then collects keys line by line while a flag tells whether the
 * current line lies in the main group. A readable file without that group gives an empty map, not
 * nullopt.
 */
#include "platform/linux/DesktopEntryFile.h"

#include "session/AtomicFile.h"

#include <sstream>

namespace ondrala::linux_platform {

std::optional<std::map<std::string, std::string>>
readDesktopEntryGroup(const std::filesystem::path& file) {
    const std::optional<std::string> text = readWholeFile(file);
    if (!text)
        return std::nullopt;
    std::istringstream in(*text);
    std::map<std::string, std::string> keys;
    bool inMainGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // For a line of blanks alone the search gives npos, which erases all of it.
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inMainGroup = line.substr(0, line.find_last_not_of(" \t") + 1) == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        // "Name = Foo" gives the key "Name"; a key of blanks alone becomes empty, since npos + 1
        // wraps to 0.
        key.erase(key.find_last_not_of(" \t") + 1);
        std::string value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        keys[key] = value;
    }
    return keys;
}

} // namespace ondrala::linux_platform
