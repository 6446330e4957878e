#pragma once
// Whole-file reads and crash-safe whole-file writes.
#include "platform/Status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ondrala {

// Replaces the file at `path` with `contents` so that a crash at any instant
// leaves either the old file or the new one, never a part: the bytes go to a
// temporary file in the same directory, are flushed to disk, and the temporary
// file is renamed over `path`. New files get `mode` minus the user's umask.
// On failure the old file is untouched and the description is the system's
// (e.g. "No space left on device").
Status writeFileAtomically(const std::filesystem::path& path, const std::string& contents,
                           mode_t mode = 0666);

struct FileReplacement {
    std::filesystem::path path;
    std::string contents;
    mode_t mode = 0666;
};

// Replaces several files as writeFileAtomically replaces one, in one step
// with fewer waits for the disk: every temporary file is written, then each
// is flushed, then they are renamed in the order given, then each directory
// they are in is flushed once (one flush for files of one directory).
//
// Crash contract: each file, on its own, is either the old one or the new
// one, never a part. They are not replaced together: a crash during the
// renames (or before the directories are flushed) can leave some files new
// and the later ones old. Callers order them so that any such mix is safe,
// and change nothing that the files must record until this returns success:
// then every file is on disk, renames included. On failure, files renamed
// already stay new, the others are untouched, and no temporary file is left.
Status replaceFilesAtomically(const std::vector<FileReplacement>& files);

// Removes what a kill in the middle of writeFileAtomically left in `dir`: its
// temporary files (".NAME.tmp-*"), never a file it replaced.
void removeLeftoverTemporaries(const std::filesystem::path& dir);

// The whole file, or nullopt when it cannot be read (missing, a directory, no
// permission, ...).
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

} // namespace ondrala
