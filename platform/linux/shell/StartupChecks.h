#pragma once
// What the program needs from the session before it can show anything: a
// display, a session bus, a panel that hosts status items, and no other
// instance of itself.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace ondrala::linux_shell {

// One line for standard error when there is no display to connect to
// (neither DISPLAY nor WAYLAND_DISPLAY, or an X display that cannot be
// opened); nullopt when there is one. Call before creating the application.
std::optional<std::string> displayProblem();

// One line for standard error when the session bus cannot be reached.
// Call after creating the application.
std::optional<std::string> sessionBusProblem();

// The well-known bus name that makes the program single-instance per session.
inline constexpr const char* instanceBusName = "org.ondrala.Ondrala";

// Takes the instance name on the session bus; false when another instance
// already holds it.
bool claimSingleInstance();

// true when a StatusNotifierWatcher (the panel's tray host) is on the bus.
bool statusNotifierWatcherPresent();

// Calls `ready` once a StatusNotifierWatcher is on the bus, or after
// `patience` when none comes (at login the panel may start after the program):
// Qt picks the tray protocol when the first tray icon is made, so making it
// before the panel is up would miss the panel's StatusNotifierItem host.
class TrayHostWait : public QObject {
  public:
    TrayHostWait(std::chrono::milliseconds patience, std::function<void()> ready);
    void start();

  private:
    void poll();

    std::chrono::milliseconds patience_;
    std::function<void()> ready_;
    QTimer poller_;
    std::chrono::steady_clock::time_point deadline_;
};

// Tells the user, on standard error and in a small window, that no panel
// hosts status items; the window closes itself when one appears, and the
// item then shows there.
void warnUntilTrayAppears();

} // namespace ondrala::linux_shell
