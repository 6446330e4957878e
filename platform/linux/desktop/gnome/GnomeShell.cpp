#include "platform/linux/desktop/gnome/GnomeShell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>
#include <QVariantMap>

#include <chrono>

namespace ondrala::linux_desktop {

namespace {

constexpr int callTimeoutMs = 2000;

// The shell's own object: the separate org.gnome.Shell.Extensions service is
// started on demand and fails where the bus does not know the display.
QDBusMessage extensions(const char* method) {
    return QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.gnome.Shell.Extensions"), QString::fromLatin1(method));
}

bool hasOwner(const QString& name) {
    const auto owned = QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
    return owned.isValid() && owned.value();
}

} // namespace

bool GnomeShell::running() {
    return hasOwner(QStringLiteral("org.gnome.Shell"));
}

std::optional<ExtensionState> GnomeShell::extensionState(const std::string& uuid) {
    QDBusMessage call = extensions("GetExtensionInfo");
    call << QString::fromStdString(uuid);
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // a{sv}; an unknown extension answers an empty one.
    const QVariantMap info = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    const auto state = info.find(QStringLiteral("state"));
    if (state == info.end())
        return std::nullopt;
    return static_cast<ExtensionState>(static_cast<int>(state->toDouble()));
}

bool GnomeShell::enableExtension(const std::string& uuid) {
    QDBusMessage call = extensions("EnableExtension");
    call << QString::fromStdString(uuid);
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

bool GnomeShell::nameAppears(const std::string& name, int waitMs) {
    const QString wanted = QString::fromStdString(name);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!hasOwner(wanted)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace ondrala::linux_desktop
