#pragma once
// What the program needs from the session before it can show anything: a
// display, a session bus, a panel that hosts status items, and no other
// instance of itself.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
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

// true when an XEmbed system tray owns its selection on the X display.
bool xembedTrayPresent();

// Calls `ready` once a panel can host the tray item. Qt picks the tray
// protocol when the first tray icon is made and keeps it, so the item is made
// only once a host is there: at once with a StatusNotifierWatcher; with only
// an XEmbed tray after a second's grace (a panel that hosts both may register
// its watcher a moment later). At login the panel may start after the
// program: after `patience` without a host the user is told, on standard
// error and in a small window that closes itself when a panel comes. Under
// GNOME Shell that window is about its AppIndicator extension (GnomeTrayHost).
class TrayHostWait : public QObject {
  public:
    TrayHostWait(std::chrono::milliseconds patience, std::function<void()> ready);
    ~TrayHostWait() override;
    void start();

  private:
    void poll();
    void warn();
    void warnGnome();
    void show(QWidget* notice);
    void finish();

    std::chrono::milliseconds patience_;
    std::function<void()> ready_;
    QTimer poller_;
    std::chrono::steady_clock::time_point deadline_;
    std::optional<std::chrono::steady_clock::time_point> xembedSince_;
    bool warned_ = false;
    QPointer<QWidget> notice_;
};

} // namespace ondrala::linux_shell
