#pragma once
// Where a Linux user's files live, after the XDG Base Directory rules.
#include "platform/System.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ondrala {

// Reads an environment variable; nullptr when unset. Replaceable for tests.
using EnvironmentReader = std::function<const char*(const char*)>;
EnvironmentReader processEnvironment();

// $XDG_DATA_HOME, else $HOME/.local/share (relative values are ignored, as the
// XDG rules say). nullopt when the user has no home directory.
std::optional<std::filesystem::path> xdgDataHome(const EnvironmentReader& env);
// $XDG_CONFIG_HOME, else $HOME/.config.
std::optional<std::filesystem::path> xdgConfigHome(const EnvironmentReader& env);
// $XDG_DATA_DIRS, else /usr/local/share and /usr/share, in order of preference
// (relative entries are ignored).
std::vector<std::filesystem::path> xdgDataDirs(const EnvironmentReader& env);

// $XDG_CONFIG_HOME/Ondrala/preferences.json.
std::optional<std::filesystem::path> preferencesFilePath(const EnvironmentReader& env);

class XdgSupportLocation : public SupportLocation {
  public:
    explicit XdgSupportLocation(EnvironmentReader env = processEnvironment())
        : env_(std::move(env)) {}
    Result<std::filesystem::path> applicationSupportDirectory() const override;

  private:
    EnvironmentReader env_;
};

class PosixProcessInfo : public ProcessInfo {
  public:
    pid_t processIdentifier() const override;
};

} // namespace ondrala
