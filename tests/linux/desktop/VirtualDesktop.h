#pragma once
// Reading and driving the real virtual desktop the GUI tests run in: its
// tools, its windows and its pixels.
#include <QColor>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace ondrala::linux_desktop::testing {

// Runs a tool (absolute path) and gives its standard output, trimmed;
// nullopt when it fails.
std::optional<QString> tool(const QString& program, const QStringList& arguments);
std::optional<QString> xfconf(const QString& property);
void setXfconf(const QString& property, const QString& type, const QString& value);

// Starts xfdesktop when none runs on our display (an earlier test may have
// left it crashed: 4.18 can crash on quick picture changes).
void ensureXfdesktop();

// Waits until `done` holds, at most `limit`, keeping Qt's event loop going.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// The colour the screen shows at (x, y), from the X server.
QColor pixelAt(int x, int y);
// The root window's property as xprop prints its value.
QString rootProperty(const QString& name);
// WM_STATE of a window: "Normal", "Iconic", or empty.
QString windowState(unsigned long window);
bool windowHasProperty(unsigned long window, const QString& name);

// A program with one window, ended (and waited for) when this goes away.
class Client {
  public:
    Client(const QString& program, const QStringList& arguments);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    pid_t pid() const { return pid_; }
    // The managed window whose WM_CLASS instance is `instance` and that
    // belongs to this process (by _NET_WM_PID or by the X server's knowledge).
    unsigned long window() const { return window_; }

  private:
    pid_t pid_ = -1;
    unsigned long window_ = 0;
};

} // namespace ondrala::linux_desktop::testing
