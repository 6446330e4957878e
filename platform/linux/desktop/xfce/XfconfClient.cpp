/*
 * Talks to xfconfd over the session bus, either with one blocking call at a time or with several
 * calls sent together and their replies gathered afterwards. Values are wrapped as D-Bus variants
 * on the way out and unpacked to plain Qt values on the way in. When reading, a property that does
 * not exist is an empty answer, while other errors, a timeout among them, become a failed status.
 * Changes raise a shared counter before they are sent, by which a reader that keeps a copy can
 * tell that it is outdated.
 */
#include "platform/linux/desktop/xfce/XfconfClient.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <atomic>

namespace ondrala::linux_desktop {

namespace {

const QString service = QStringLiteral("org.xfce.Xfconf");
const QString path = QStringLiteral("/org/xfce/Xfconf");
const QString interface = QStringLiteral("org.xfce.Xfconf");
// xfconfd answers a local call in well under a millisecond; one that has not
// answered in 2 s is not answering, and the menu waits for it meanwhile.
constexpr int callTimeoutMs = 2000;

QDBusMessage message(const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

// Blocks the calling thread without running its event loop. A timeout comes back as an error
// message, so callers need only look at the reply's type.
QDBusMessage call(const QString& method, const QVariantList& arguments) {
    return QDBusConnection::sessionBus().call(message(method, arguments), QDBus::Block,
                                              callTimeoutMs);
}

// Returns without waiting. An error shows only once the pending call is waited for and its reply
// read.
QDBusPendingCall send(const QString& method, const QVariantList& arguments) {
    return QDBusConnection::sessionBus().asyncCall(message(method, arguments), callTimeoutMs);
}

// One count for all clients and channels in this process. Changes made by other programs do not
// raise it.
std::atomic<unsigned long> changeCount{0};

const QString propertyNotFound = QStringLiteral("org.xfce.Xfconf.Error.PropertyNotFound");

Status failureOf(const QDBusMessage& reply) {
    return Status::failure(("xfconf: " + reply.errorMessage()).toStdString());
}

// Arrays arrive as a D-Bus argument of type av; everything else Qt unpacks.
QVariant plain(const QVariant& value) {
    // Each array item is itself a variant and is unpacked the same way, so nested arrays become
    // nested lists. An array of four doubles becomes a QVariantList of four doubles.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const QDBusArgument argument = value.value<QDBusArgument>();
    QVariantList items;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant item;
        argument >> item;
        items.push_back(plain(item.variant()));
    }
    argument.endArray();
    return items;
}

// An xfconf value as a D-Bus variant; arrays as an explicit av, so that
// doubles stay doubles inside the array.
QVariant wrapped(const QVariant& value) {
    // Only the outer list is built by hand; its items go in as they are.
    if (value.userType() != QMetaType::QVariantList)
        return QVariant::fromValue(QDBusVariant(value));
    QDBusArgument array;
    // The element type is named up front, so an empty list also has a valid signature.
    array.beginArray(qMetaTypeId<QDBusVariant>());
    for (const QVariant& item : value.toList())
        array << QDBusVariant(item);
    array.endArray();
    return QVariant::fromValue(QDBusVariant(QVariant::fromValue(array)));
}

} // namespace

// Three outcomes: a failed status if xfconfd could not be asked, no value if the property is not
// set, or else the value. Callers have to check the status before they take a missing value as
// "not set".
XfconfClient::Value XfconfClient::get(const QString& channel, const QString& property) const {
    const QDBusMessage reply = call(QStringLiteral("GetProperty"), {channel, property});
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (reply.errorName() == propertyNotFound)
            return {};
        return {failureOf(reply), std::nullopt};
    }
    if (reply.arguments().isEmpty())
        return {};
    return {Status::success(), plain(reply.arguments().front().value<QDBusVariant>().variant())};
}

unsigned long XfconfClient::changesSent() {
    return changeCount.load();
}

Status XfconfClient::set(const QString& channel, const QString& property, const QVariant& value) {
    // Counted before the call and whatever its outcome: after a timeout the daemon may still have
    // made the change, so copies read earlier must not be relied on.
    ++changeCount;
    const QDBusMessage reply =
        call(QStringLiteral("SetProperty"), {channel, property, wrapped(value)});
    if (reply.type() == QDBusMessage::ErrorMessage)
        return failureOf(reply);
    return Status::success();
}

Status XfconfClient::reset(const QString& channel, const QString& property) {
    ++changeCount;
    // `false` limits the reset to this property and leaves those below it alone.
    const QDBusMessage reply = call(QStringLiteral("ResetProperty"), {channel, property, false});
    // A property that is not there is already in the state asked for.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() != propertyNotFound)
        return failureOf(reply);
    return Status::success();
}

// Only sends. Whether it worked is known from finish(), which lists the results in the order of
// the calls.
void XfconfClient::Batch::set(const QString& property, const QVariant& value) {
    ++changeCount;
    pending_.push_back(send(QStringLiteral("SetProperty"), {channel_, property, wrapped(value)}));
}

void XfconfClient::Batch::reset(const QString& property) {
    ++changeCount;
    pending_.push_back(send(QStringLiteral("ResetProperty"), {channel_, property, false}));
}

// Waits for the replies one after another, though the calls are already on their way, so one that
// fails does not hold back the rest. The batch is empty afterwards and can be filled again.
std::vector<Status> XfconfClient::Batch::finish() {
    std::vector<Status> results;
    for (QDBusPendingCall& call : pending_) {
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        // Resetting what is not there already is not a failure.
        results.push_back(reply.type() == QDBusMessage::ErrorMessage &&
                                  reply.errorName() != propertyNotFound
                              ? failureOf(reply)
                              : Status::success());
    }
    pending_.clear();
    return results;
}

namespace {

// Shared by getAll and getAllOf. A base with nothing under it gives an empty map, not a failure.
XfconfClient::Properties propertiesFrom(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (reply.errorName() == propertyNotFound)
            return {};
        return {failureOf(reply), {}};
    }
    XfconfClient::Properties result;
    if (reply.arguments().isEmpty())
        return result;
    const QDBusArgument map = reply.arguments().front().value<QDBusArgument>();
    map.beginMap();
    // Each entry is a name and a variant, and must be opened and closed around its two reads to
    // keep the argument's position right.
    while (!map.atEnd()) {
        QString name;
        QDBusVariant value;
        map.beginMapEntry();
        map >> name >> value;
        map.endMapEntry();
        result.values.emplace(name, plain(value.variant()));
    }
    map.endMap();
    return result;
}

} // namespace

XfconfClient::Properties XfconfClient::getAll(const QString& channel, const QString& base) const {
    return propertiesFrom(call(QStringLiteral("GetAllProperties"), {channel, base}));
}

// Sends all the requests before waiting for the first reply, so the daemon can work on them
// meanwhile. Result i belongs to pair i and has its own status.
std::vector<XfconfClient::Properties>
XfconfClient::getAllOf(const std::vector<std::pair<QString, QString>>& channelsAndBases) const {
    std::vector<QDBusPendingCall> pending;
    for (const auto& [channel, base] : channelsAndBases)
        pending.push_back(send(QStringLiteral("GetAllProperties"), {channel, base}));
    std::vector<Properties> results;
    for (QDBusPendingCall& call : pending) {
        call.waitForFinished();
        results.push_back(propertiesFrom(call.reply()));
    }
    return results;
}

} // namespace ondrala::linux_desktop
