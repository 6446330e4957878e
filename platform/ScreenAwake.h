#pragma once
// Keeping the screen on: the session's screen-saver and power inhibitors,
// each held through the program's own connection to its service, so that the
// program going away (a crash included) releases them without any record.
#include <functional>
#include <string>
#include <vector>

namespace ondrala {

class ScreenAwake {
  public:
    virtual ~ScreenAwake() = default;
    // Takes every inhibitor the session offers, for `reason`. Services may
    // answer later: `changed` is called from the event loop whenever what is
    // held changes after this returns. Holding twice is harmless.
    virtual void hold(const std::string& reason, std::function<void()> changed) = 0;
    // Gives every inhibitor back, also those whose answer is still to come.
    virtual void release() = 0;
    // The inhibitors held or asked for now, by a name the user can look up
    // ("org.freedesktop.ScreenSaver", "X screen saver", ...); empty when the
    // session offers none (the screen may then blank).
    virtual std::vector<std::string> held() const = 0;
};

} // namespace ondrala
