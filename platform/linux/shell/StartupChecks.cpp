/*
 * Probes the session for what a status item needs, then waits until something can host one. The
 * free functions each answer one question with a fresh query; the display probe talks to xcb
 * directly because it runs before there is a Qt application. TrayHostWait combines the two tray
 * probes in poll(), which start() runs at once and a timer then repeats. A non-empty ready_ means
 * the wait is still on; finish() empties it, stops the timer and closes the notice.
 */
#include "platform/linux/shell/StartupChecks.h"

#include "platform/linux/BusNames.h"
#include "platform/linux/desktop/gnome/GnomeShell.h"
#include "platform/linux/shell/GnomeTrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdlib>
#include <iostream>
#include <utility>
#include <xcb/xcb.h>

namespace ondrala::linux_shell {

namespace {

// A variable set to an empty string counts as unset.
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
        // xcb_connect() returns a connection object even when it fails, so the error is read from
        // the object, which has to be disconnected either way.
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
    // Without queueing, a second instance is refused at once instead of waiting to inherit the
    // name; without replacement, a later one cannot take it over. A failed call also gives false.
    const auto reply = bus->registerService(QString::fromLatin1(instanceBusName),
                                            QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool statusNotifierWatcherPresent() {
    return linux_platform::busNameHasOwner(QDBusConnection::sessionBus(),
                                           QStringLiteral("org.kde.StatusNotifierWatcher"));
}

bool xembedTrayPresent() {
    // Null without an application object or when Qt runs on a platform other than X11, such as
    // Wayland; there is then no X connection to ask.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return false;
    xcb_connection_t* connection = x11->connection();
    static const char name[] = "_NET_SYSTEM_TRAY_S0";
    // The 1 asks only for an existing atom: if no client has created the name, the reply holds
    // XCB_ATOM_NONE. The length leaves out the terminating zero that sizeof counts.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    // A failed request gives a null reply, which reads as no tray; free() accepts null.
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

TrayHostWait::TrayHostWait(std::chrono::milliseconds patience, std::function<void()> ready)
    : patience_(patience), ready_(std::move(ready)) {
    poller_.setInterval(std::chrono::milliseconds(100));
    connect(&poller_, &QTimer::timeout, this, &TrayHostWait::poll);
}

TrayHostWait::~TrayHostWait() {
    delete notice_.data();
}

void TrayHostWait::start() {
    deadline_ = std::chrono::steady_clock::now() + patience_;
    poll();
    // The first poll may already have finished the wait and emptied ready_; starting the timer
    // then would poll on with nothing to call.
    if (ready_)
        poller_.start();
}

void TrayHostWait::poll() {
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::now();
    if (statusNotifierWatcherPresent()) {
        finish();
        return;
    }
    // The grace must be unbroken across polls: a tray first seen at 0 ms and still there at each
    // 100 ms poll finishes at the first poll at or after 1000 ms, while one poll without it starts
    // the count again.
    if (xembedTrayPresent()) {
        if (!xembedSince_)
            xembedSince_ = now;
        else if (now - *xembedSince_ >= 1s) {
            finish();
            return;
        }
    } else {
        xembedSince_.reset();
    }
    // Once: a notice the user closed stays closed.
    if (now >= deadline_ && !warned_) {
        warned_ = true;
        warn();
        // The wait has no end after the warning; it goes on at two polls a second instead of ten.
        poller_.setInterval(500ms);
    }
}

void TrayHostWait::warn() {
    // GNOME Shell hosts status items only through an extension of its own.
    if (linux_desktop::GnomeShell::running()) {
        warnGnome();
        return;
    }
    std::cerr << "ondrala: no panel on this desktop shows status items (no StatusNotifierItem "
                 "host and no system tray). Ondrala keeps running; its item appears as soon as "
                 "a panel with a status tray or notification area starts."
              << std::endl;
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Ondrala"),
                                QStringLiteral("Ondrala is running, but no panel shows status "
                                               "items yet."));
    box->setInformativeText(
        QStringLiteral("Add a \"Status Tray\" or \"Notification Area\" item to a panel. Ondrala's "
                       "item appears there by itself, and this message closes."));
    box->setModal(false);
    show(box);
}

void TrayHostWait::warnGnome() {
    using namespace std::chrono_literals;
    askAboutAppIndicator(3s, this, [this](const AppIndicatorAdvice& advice) {
        if (!ready_)
            return; // a host came while the shell was asked
        std::cerr << "ondrala: " << adviceHeadline().toStdString() << ' '
                  << adviceText(advice).toStdString() << ' ' << meanwhileText().toStdString()
                  << std::endl;
        show(new GnomeTrayNotice(advice));
    });
}

void TrayHostWait::show(QWidget* notice) {
    // The window deletes itself when closed, which turns notice_ null, so finish() and the
    // destructor never touch a window that is gone.
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice_ = notice;
    notice->show();
}

void TrayHostWait::finish() {
    poller_.stop();
    if (notice_)
        notice_->close();
    // ready_ is emptied before the call, so the callback runs at most once and a GNOME answer that
    // arrives later shows no notice.
    if (auto ready = std::exchange(ready_, nullptr))
        ready();
}

} // namespace ondrala::linux_shell
