/*
 * Asks GNOME Shell about its extensions over the session bus and has it enable them. Both the
 * blocking and the asynchronous calls build their message with extensionsCall. The blocking ones
 * wait for the reply in place, while the asynchronous ones go through whenAnswered, which reports
 * back from the event loop. extensionStateIn reads the state out of an information map.
 */
#include "platform/linux/desktop/gnome/GnomeShell.h"

#include "platform/linux/BusNames.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QThread>

#include <chrono>

namespace ondrala::linux_desktop {

namespace {

// Limit for one blocking call, in milliseconds. The asynchronous calls take theirs from the
// caller.
constexpr int callTimeoutMs = 2000;

// The shell's own object: the separate org.gnome.Shell.Extensions service is
// started on demand and fails where the bus does not know the display.
QDBusMessage extensionsCall(const char* method, const std::string& uuid) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.gnome.Shell.Extensions"), QString::fromLatin1(method));
    call << QString::fromStdString(uuid);
    return call;
}

bool hasOwner(const QString& name) {
    return linux_platform::busNameHasOwner(QDBusConnection::sessionBus(), name);
}

// Sends `call` and hands its answer to `answered` on the event loop, within
// `timeout` at the latest, unless `context` is gone by then.
void whenAnswered(const QDBusMessage& call, std::chrono::milliseconds timeout, QObject* context,
                  std::function<void(const QDBusPendingCall&)> answered) {
    // The watcher is a child of `context` and is destroyed with it, which is what keeps a late
    // answer from reaching an object that is gone.
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, static_cast<int>(timeout.count())), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         // Deletion is put off until control is back in the event loop, so
                         // `finished` can still be read by the callback on the next line.
                         finished->deleteLater();
                         answered(*finished);
                     });
}

} // namespace

// The number is cast without checking it against the enum: 1.0 becomes Enabled, while a number the
// enum does not name is passed on as it is. Callers should compare with the states they know.
std::optional<ExtensionState> extensionStateIn(const QVariantMap& info) {
    const auto state = info.find(QStringLiteral("state"));
    if (state == info.end())
        return std::nullopt;
    // The shell sends its numbers as doubles.
    return static_cast<ExtensionState>(static_cast<int>(state->toDouble()));
}

bool GnomeShell::running() {
    return hasOwner(QStringLiteral("org.gnome.Shell"));
}

std::optional<ExtensionState> GnomeShell::extensionState(const std::string& uuid) {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        extensionsCall("GetExtensionInfo", uuid), QDBus::Block, callTimeoutMs);
    // An error reply, which a timeout also produces, gives the same nullopt as an extension
    // without a state.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // a{sv}; an unknown extension answers an empty one.
    return extensionStateIn(qdbus_cast<QVariantMap>(reply.arguments().constFirst()));
}

bool GnomeShell::enableExtension(const std::string& uuid) {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        extensionsCall("EnableExtension", uuid), QDBus::Block, callTimeoutMs);
    // A reply alone is not enough: the shell must also have answered true.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

bool GnomeShell::nameAppears(const std::string& name, int waitMs) {
    const QString wanted = QString::fromStdString(name);
    // A steady clock keeps the wait right when the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // The name is looked up before the deadline is checked, so a `waitMs` of 0 still makes one
    // lookup.
    while (!hasOwner(wanted)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Blocks the calling thread between lookups: a wait of 2000 ms makes at most about 40 of
        // them.
        QThread::msleep(50);
    }
    return true;
}

void GnomeShell::askExtensionInfo(const std::string& uuid, std::chrono::milliseconds timeout,
                                  QObject* context,
                                  std::function<void(std::optional<QVariantMap>)> done) {
    whenAnswered(extensionsCall("GetExtensionInfo", uuid), timeout, context,
                 [done = std::move(done)](const QDBusPendingCall& answer) {
                     const QDBusPendingReply<QVariantMap> reply = answer;
                     // An error, a timeout or an answer of another type is not valid and becomes
                     // nullopt. A valid empty map is passed on, so `done` can tell the two apart.
                     done(reply.isValid() ? std::optional(reply.value()) : std::nullopt);
                 });
}

void GnomeShell::askToEnableExtension(const std::string& uuid, std::chrono::milliseconds timeout,
                                      QObject* context, std::function<void(bool)> done) {
    whenAnswered(extensionsCall("EnableExtension", uuid), timeout, context,
                 [done = std::move(done)](const QDBusPendingCall& answer) {
                     const QDBusPendingReply<bool> reply = answer;
                     // Here refusal and silence both come out as false.
                     done(reply.isValid() && reply.value());
                 });
}

} // namespace ondrala::linux_desktop
