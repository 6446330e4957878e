/*
 * Answers method calls and property reads from the session bus and tells listeners when the state
 * changes. serve() stores the commands that the adaptor's slots run through answer(); publish()
 * stores the state that its property getters read back. Both keep what they are given even while
 * the object is not on the bus, so state published early is what the first reader gets.
 */
#include "platform/linux/shell/DBusRemoteControl.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace ondrala::linux_shell {

OndralaAdaptor::OndralaAdaptor(RemoteObject* object, DBusRemoteControl& control)
    : QDBusAbstractAdaptor(object), object_(*object), control_(control) {}

bool OndralaAdaptor::live() const {
    return control_.state_.live;
}

QString OndralaAdaptor::backdrop() const {
    return QString::fromStdString(control_.state_.backdrop);
}

QString OndralaAdaptor::followOBS() const {
    return QString::fromStdString(control_.state_.followOBS);
}

void OndralaAdaptor::GoLive() {
    answer(control_.commands_.goLive);
}

void OndralaAdaptor::EndLive() {
    answer(control_.commands_.endLive);
}

void OndralaAdaptor::Toggle() {
    answer(control_.commands_.toggle);
}

// Must run inside the bus call, because sendErrorReply() answers the call object_ is handling at
// that moment. An error reply takes the place of the empty one Qt otherwise sends when the slot
// returns, so success needs no code here.
void OndralaAdaptor::answer(const std::function<Status()>& command) {
    if (!command) {
        object_.sendErrorReply(QString::fromLatin1(remoteFailedError),
                               QStringLiteral("Ondrala is still starting; try again in a moment."));
        return;
    }
    if (Status done = command(); !done)
        object_.sendErrorReply(QString::fromLatin1(remoteFailedError),
                               QString::fromStdString(done.description()));
}

DBusRemoteControl::DBusRemoteControl(QDBusConnection bus) : bus_(std::move(bus)) {
    new OndralaAdaptor(&object_, *this); // owned by object_
}

DBusRemoteControl::~DBusRemoteControl() {
    // Only an object registered here is taken off: the path may belong to another object when
    // serve() failed.
    if (registered_)
        bus_.unregisterObject(QString::fromLatin1(remoteObjectPath));
}

Status DBusRemoteControl::serve(Commands commands) {
    // Stored before registering, so the first call from the bus finds them. A later serve() swaps
    // the commands without registering twice, and one that failed can be tried again.
    commands_ = std::move(commands);
    if (registered_)
        return Status::success();
    if (!bus_.isConnected())
        return Status::failure("there is no session bus.");
    if (!bus_.registerObject(QString::fromLatin1(remoteObjectPath), &object_,
                             QDBusConnection::ExportAdaptors))
        return Status::failure("the object " + std::string(remoteObjectPath) +
                               " is taken on the session bus.");
    registered_ = true;
    return Status::success();
}

void DBusRemoteControl::publish(const RemoteState& state) {
    // Kept for the comparison below: if only live goes from false to true, the signal carries Live
    // alone.
    const RemoteState before = state_;
    state_ = state;
    if (!registered_)
        return;
    QVariantMap changed;
    if (before.live != state.live)
        changed.insert(QStringLiteral("Live"), state.live);
    if (before.backdrop != state.backdrop)
        changed.insert(QStringLiteral("Backdrop"), QString::fromStdString(state.backdrop));
    if (before.followOBS != state.followOBS)
        changed.insert(QStringLiteral("FollowOBS"), QString::fromStdString(state.followOBS));
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(remoteObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The last argument lists properties changed without a value; it is empty because each change
    // carries its own.
    signal << QString::fromLatin1(remoteInterface) << changed << QStringList();
    bus_.send(signal);
}

} // namespace ondrala::linux_shell
