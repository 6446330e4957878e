#pragma once
// Open at Login as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/
// ondrala.desktop (else ~/.config/autostart/), which desktops that follow the
// XDG autostart rules start at login.
#include "platform/System.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ondrala::linux_shell {

class XdgAutostartLoginItem : public LoginItem {
  public:
    // `entryFile` is where the entry lives (nullopt: the user has no config
    // directory); `program` the absolute path the entry starts.
    XdgAutostartLoginItem(std::optional<std::filesystem::path> entryFile,
                          std::filesystem::path program);

    // Whether the entry exists and is neither Hidden=true nor
    // X-GNOME-Autostart-enabled=false; a failure when it exists but cannot
    // be read.
    Result<bool> isEnabled() const override;
    // Writes the entry atomically (the crash-safe writer: a temporary file
    // renamed over it).
    Status registerItem() override;
    // Removes the entry; an entry that is already gone is a success.
    Status unregisterItem() override;

  private:
    std::optional<std::filesystem::path> entryFile_;
    std::filesystem::path program_;
};

// $XDG_CONFIG_HOME/autostart/ondrala.desktop, else $HOME/.config/autostart/...;
// nullopt without either. Relative values are ignored, as the XDG rules say.
std::optional<std::filesystem::path> autostartEntryPath();

// The running program's absolute path (/proc/self/exe).
std::filesystem::path runningProgramPath();

// `path` as one argument of a desktop entry's Exec key: quoted when it holds a
// reserved character, and then with the string-value escapes applied, so a
// reader that undoes both gets `path` back.
std::string desktopExecArgument(const std::string& path);

// The whole desktop entry that starts `program`.
std::string autostartEntryText(const std::filesystem::path& program);

} // namespace ondrala::linux_shell
