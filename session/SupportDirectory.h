#pragma once
// The folder of Ondrala's own files: the same name under the user's data
// directory (the live state, the restore journal, notices told) and config
// directory (the preferences). The program, its command line and the desktop
// layer all find the files by this one name.
#include "platform/System.h"

#include <filesystem>
#include <optional>

namespace ondrala {

inline constexpr const char* programFolderName = "Ondrala";

// The program's folder under `location`'s support directory, named but not
// created (a status read must leave nothing behind); nullopt when the user
// has no such directory.
std::optional<std::filesystem::path> programSupportDirectory(const SupportLocation& location);

} // namespace ondrala
