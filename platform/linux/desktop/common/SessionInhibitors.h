#pragma once
// Keeps the screen on with every inhibitor the session offers, tried in the
// order of the table in SessionInhibitors.cpp:
//   org.freedesktop.ScreenSaver      KDE, light-locker on XFCE
//   org.freedesktop.PowerManagement  xfce4-power-manager
//   org.gnome.SessionManager         GNOME, Cinnamon, MATE (flag 8: idle)
//   org.mate.ScreenSaver             mate-screensaver
//   the X server's screen saver      XScreenSaverSuspend, on X11
// Each is bound to a connection of this process (the session bus, the X
// server), and its service drops it when that connection closes, so a crash
// leaves nothing held and nothing needs to be written down.
//
// Services answer on the bus in their own time: a service that hangs never
// blocks the menu. An answer that comes after release() is given back at
// once; one that is an error drops that service from what is held.
#include "platform/ScreenAwake.h"
#include "platform/linux/desktop/x11/X11Connection.h"

#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

namespace ondrala::linux_desktop {

class SessionInhibitors : public QObject, public ScreenAwake {
    Q_OBJECT
  public:
    // `x` may be null (no X11). `bus` is the session bus of this process.
    SessionInhibitors(std::shared_ptr<X11Connection> x, QDBusConnection bus);
    ~SessionInhibitors() override;

    void hold(const std::string& reason, std::function<void()> changed) override;
    void release() override;
    std::vector<std::string> held() const override;

  private:
    struct Taken {
        std::size_t inhibitor;               // row of the table
        std::optional<std::uint32_t> cookie; // none until the service answers
    };
    bool suspendXScreenSaver(bool suspend);
    void giveBack(std::size_t inhibitor, std::uint32_t cookie);

    std::shared_ptr<X11Connection> x_;
    QDBusConnection bus_;
    std::vector<Taken> taken_;
    bool xSuspended_ = false;
    // Answers to an earlier hold() are told apart from this one's.
    std::uint64_t generation_ = 0;
    std::function<void()> changed_;
};

} // namespace ondrala::linux_desktop
