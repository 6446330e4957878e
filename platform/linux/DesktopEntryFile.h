#pragma once
// The keys of a desktop entry file's [Desktop Entry] group, as the Desktop
// Entry rules read them: comments and other groups skipped, spaces around '='
// ignored.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace ondrala::linux_platform {

// Key -> value of the main group (a later line wins); nullopt when the file
// cannot be read.
std::optional<std::map<std::string, std::string>>
readDesktopEntryGroup(const std::filesystem::path& file);

} // namespace ondrala::linux_platform
