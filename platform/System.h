#pragma once
// Small services of the system around the program.
#include "platform/Status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ondrala {

// The program's own registration to start at login.
class LoginItem {
  public:
    virtual ~LoginItem() = default;
    static constexpr int enabled = 1;
    // 1 when the program starts at login; any other value otherwise. Never fails.
    virtual int status() const = 0;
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
    // ~/.local/share), or the failure when the user has none (no HOME).
    virtual std::optional<std::filesystem::path> applicationSupportDirectory() const = 0;
    // Why there is no base directory, for the message to the user.
    virtual std::string missingReason() const = 0;
};

} // namespace ondrala
