/*
 * Silences notifications over D-Bus without waiting for the answer. hold(true) sends Inhibit and a
 * watcher later stores the cookie from the reply; hold(false) hands that cookie back, or, if the
 * reply is still on its way, leaves it to the watcher's handler to do so. The handler runs from
 * Qt's event loop.
 */
#include "platform/linux/desktop/kde/NotificationsInhibitor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <iostream>

namespace ondrala::linux_desktop {

namespace {

constexpr int answerTimeoutMs = 5000;

QDBusMessage notifications(const char* method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                          QStringLiteral("/org/freedesktop/Notifications"),
                                          QStringLiteral("org.freedesktop.Notifications"),
                                          QString::fromLatin1(method));
}

} // namespace

NotificationsInhibitor::NotificationsInhibitor(QDBusConnection bus) : bus_(std::move(bus)) {}

NotificationsInhibitor::~NotificationsInhibitor() {
    hold(false);
}

// The cookie travels as an unsigned 32-bit value, the type Inhibit answered with. send() expects
// no reply, so a failure goes unnoticed here.
void NotificationsInhibitor::unInhibit(std::uint32_t cookie) {
    QDBusMessage call = notifications("UnInhibit");
    call << QVariant::fromValue(cookie);
    bus_.send(call);
}

void NotificationsInhibitor::hold(bool on) {
    // Repeating the current state does nothing, so a second hold(true) cannot obtain a second
    // cookie and lose the first.
    if (on == holding_)
        return;
    holding_ = on;
    // Tells the answers of different requests apart where holding_ alone cannot. After on (1), off
    // (2), on (3), the answer to request 1 finds holding_ true but 1 != 3, so its cookie is given
    // back and only that of request 3 is kept.
    const std::uint64_t generation = ++generation_;
    if (!on) {
        if (cookie_)
            unInhibit(*cookie_);
        cookie_.reset();
        return;
    }
    QDBusMessage call = notifications("Inhibit");
    call << QStringLiteral("ondrala") << QStringLiteral("Live streaming") << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, answerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* answered) {
                // Deleted later because the watcher is still emitting its finished signal.
                answered->deleteLater();
                const QDBusPendingReply<std::uint32_t> reply = *answered;
                if (reply.isError()) {
                    std::cerr << "ondrala: notifications could not be silenced: "
                              << reply.error().message().toStdString() << '\n';
                    return;
                }
                if (generation != generation_ || !holding_)
                    return unInhibit(reply.value()); // given up meanwhile
                cookie_ = reply.value();
            });
}

} // namespace ondrala::linux_desktop
