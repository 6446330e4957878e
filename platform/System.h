#pragma once
// Small services of the system around the program.
#include "platform/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ondrala {

// The program's own registration to start at login.
class LoginItem {
  public:
    virtual ~LoginItem() = default;
    // Whether the program starts at login; a failure when that cannot be told
    // (the registration exists but cannot be read).
    virtual Result<bool> isEnabled() const = 0;
    // Each returns the failure with the system's description when the change
    // could not be made; the status then stays what it was.
    virtual Status registerItem() = 0;
    virtual Status unregisterItem() = 0;
};

class Alerts {
  public:
    virtual ~Alerts() = default;
    // Shows a modal alert with `title` as its message and `text` as the
    // informative text, and one default button; returns once it is dismissed.
    virtual void runModal(const std::string& title, const std::string& text) = 0;
};

class ApplicationControl {
  public:
    virtual ~ApplicationControl() = default;
    // Ends the event loop; the program then exits with status 0.
    virtual void terminate() = 0;
};

class ProcessInfo {
  public:
    virtual ~ProcessInfo() = default;
    virtual pid_t processIdentifier() const = 0;
};

// Where the user's per-application data lives.
class SupportLocation {
  public:
    virtual ~SupportLocation() = default;
    // The base directory for per-user application data ($XDG_DATA_HOME, else
    // ~/.local/share), or the failure, in words for the user, when there is
    // none (no HOME).
    virtual Result<std::filesystem::path> applicationSupportDirectory() const = 0;
};

} // namespace ondrala
