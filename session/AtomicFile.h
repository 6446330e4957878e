#pragma once
// Whole-file reads and crash-safe whole-file writes.
#include "platform/Status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ondrala {

// Replaces the file at `path` with `contents` so that a crash at any instant
// leaves either the old file or the new one, never a part: the bytes go to a
// temporary file in the same directory, are flushed to disk, and the temporary
// file is renamed over `path`. New files get `mode` minus the user's umask.
// On failure the old file is untouched and the description is the system's
// (e.g. "No space left on device").
Status writeFileAtomically(const std::filesystem::path& path, const std::string& contents,
                           mode_t mode = 0666);

// Removes what a kill in the middle of writeFileAtomically left in `dir`: its
// temporary files (".NAME.tmp-*"), never a file it replaced.
void removeLeftoverTemporaries(const std::filesystem::path& dir);

// The whole file, or nullopt when it cannot be read (missing, a directory, no
// permission, ...).
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

} // namespace ondrala
