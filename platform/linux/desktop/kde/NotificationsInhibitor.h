#pragma once
// Plasma's do-not-disturb for a program: org.freedesktop.Notifications
// Inhibit(desktop_entry, reason, hints) / UnInhibit(cookie), served by
// plasmashell. The inhibition is bound to this process's bus connection, so
// a crash ends it; Plasma shows what it held back once it ends.
//
// The call is not waited for (a shell that hangs never blocks the menu); an
// answer that comes after the hold was given up is given back at once.
#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <optional>

namespace ondrala::linux_desktop {

class NotificationsInhibitor : public QObject {
  public:
    explicit NotificationsInhibitor(QDBusConnection bus);
    ~NotificationsInhibitor() override;
    void hold(bool on);

  private:
    void unInhibit(std::uint32_t cookie);
    QDBusConnection bus_;
    bool holding_ = false;
    std::optional<std::uint32_t> cookie_;
    std::uint64_t generation_ = 0;
};

} // namespace ondrala::linux_desktop
