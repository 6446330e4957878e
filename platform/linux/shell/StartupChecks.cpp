#include "platform/linux/shell/StartupChecks.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <iostream>
#include <utility>
#include <xcb/xcb.h>

namespace ondrala::linux_shell {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

} // namespace

std::optional<std::string> displayProblem() {
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        return std::string(
            "ondrala: no graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set. "
            "Start Ondrala from your desktop session (its menu or a terminal in it), "
            "or name the display, e.g. DISPLAY=:0 ondrala");
    if (isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        // Qt aborts with a core dump when it cannot open the X display, so
        // try it first and say what is wrong instead.
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const bool failed = xcb_connection_has_error(connection) != 0;
        xcb_disconnect(connection);
        if (failed)
            return "ondrala: cannot open the X display " + std::string(std::getenv("DISPLAY")) +
                   ": is the desktop session running, and may this user use it? "
                   "Start Ondrala from within that session.";
    }
    return std::nullopt;
}

std::optional<std::string> sessionBusProblem() {
    if (QDBusConnection::sessionBus().isConnected())
        return std::nullopt;
    return std::string(
        "ondrala: no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is unset or unreachable); "
        "the status item needs one. Start Ondrala from your desktop session, "
        "or run it under one: dbus-run-session ondrala");
}

bool claimSingleInstance() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    const auto reply = bus->registerService(QString::fromLatin1(instanceBusName),
                                            QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool statusNotifierWatcherPresent() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

TrayHostWait::TrayHostWait(std::chrono::milliseconds patience, std::function<void()> ready)
    : patience_(patience), ready_(std::move(ready)) {
    poller_.setInterval(std::chrono::milliseconds(100));
    connect(&poller_, &QTimer::timeout, this, &TrayHostWait::poll);
}

void TrayHostWait::start() {
    deadline_ = std::chrono::steady_clock::now() + patience_;
    poll();
}

void TrayHostWait::poll() {
    if (statusNotifierWatcherPresent() || std::chrono::steady_clock::now() >= deadline_) {
        poller_.stop();
        if (auto ready = std::exchange(ready_, nullptr))
            ready();
        return;
    }
    if (!poller_.isActive())
        poller_.start();
}

void warnUntilTrayAppears() {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return;
    std::cerr << "ondrala: no panel on this desktop shows status items (no StatusNotifierItem "
                 "host and no system tray). Ondrala keeps running; its item appears as soon as "
                 "a panel with a status tray or notification area starts.\n";
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Ondrala"),
                                QStringLiteral("Ondrala is running, but no panel shows status "
                                               "items yet."));
    box->setInformativeText(QStringLiteral(
        "Add a \"Status Tray\" or \"Notification Area\" item to a panel. Ondrala's item appears "
        "there by itself, and this message closes."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    auto* poller = new QTimer(box);
    QObject::connect(poller, &QTimer::timeout, box, [box] {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            box->close();
    });
    poller->start(1000);
}

} // namespace ondrala::linux_shell
