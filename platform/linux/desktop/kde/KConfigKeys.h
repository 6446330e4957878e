#pragma once
// Removing one key from a KDE configuration file (KConfig's INI form), the
// way `kwriteconfig6 --delete` does: Plasma's scripting can write a key but
// never remove it, and a key the user never had must be absent again, not
// set to a value.
//
// The tool is used where the session has it (kwriteconfig6 on Plasma 6,
// kwriteconfig5 on Plasma 5). Without either the file is edited here: under
// KConfig's own lock file (so a save of plasmashell's is not interleaved) and
// replaced whole, so that a crash leaves the old file or the new one.
#include "platform/Status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ondrala::linux_desktop {

// kwriteconfig6, else kwriteconfig5, as found on PATH; nullopt when neither is.
std::optional<std::string> kwriteconfigTool();

// The file's text without every entry of `key` (its localised and flagged
// forms, "Key[de]=" and "Key[$e]=", too) in the group whose path is `groups`
// ("[Containments][2][Wallpaper]..."); other groups and lines untouched.
std::string withoutKConfigKey(const std::string& text, const std::vector<std::string>& groups,
                              const std::string& key);

// Removes `key` of `groups` from the file at `file` (a file that is missing,
// or lacks the key, is already so), with the tool when there is one.
Status removeKConfigKey(const std::filesystem::path& file, const std::vector<std::string>& groups,
                        const std::string& key);

} // namespace ondrala::linux_desktop
