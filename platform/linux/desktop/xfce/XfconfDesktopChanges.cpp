/*
 * Turns xfconf's change signals on the session bus into plain calls of a callback. A subscription
 * is a listener object that connects two slots while it is built and disconnects them when it is
 * destroyed; both slots pass the property name to one filter, which calls back for names under the
 * backdrop folder. The callback gets no property or value, so its owner has to read the settings
 * again.
 */
#include "platform/linux/desktop/xfce/XfconfDesktopChanges.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

namespace ondrala::linux_desktop {

namespace {

const QString service = QStringLiteral("org.xfce.Xfconf");
const QString path = QStringLiteral("/org/xfce/Xfconf");
const QString interface = QStringLiteral("org.xfce.Xfconf");
// Matched by the bus on the channel: other channels' changes (the panel's,
// the notifications') do not wake the program.
const QStringList channelMatch{QStringLiteral("xfce4-desktop")};
// The closing slash is part of the test: "/backdrop/screen0" passes, "/backdrop-x" does not.
const QString backdropProperties = QStringLiteral("/backdrop/");

} // namespace

// QtDBus delivers signals to slots only.
class XfconfBackdropListener : public QObject, public DesktopChangeSubscription {
    Q_OBJECT
  public:
    explicit XfconfBackdropListener(std::function<void()> changed) : changed_(std::move(changed)) {
        // QtDBus finds the slot's parameter types by name: unregistered,
        // QDBusVariant is unknown and the connection silently not made.
        qRegisterMetaType<QDBusVariant>();
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The bus compares the channel alone, so this channel's other properties still arrive here
        // and are dropped in told().
        bus.connect(service, path, interface, QStringLiteral("PropertyChanged"), channelMatch,
                    QString(), this, SLOT(propertyChanged(QString, QString, QDBusVariant)));
        bus.connect(service, path, interface, QStringLiteral("PropertyRemoved"), channelMatch,
                    QString(), this, SLOT(propertyRemoved(QString, QString)));
    }
    ~XfconfBackdropListener() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Takes the same arguments as the connect in the constructor, since a connection is found
        // again by them.
        bus.disconnect(service, path, interface, QStringLiteral("PropertyChanged"), channelMatch,
                       QString(), this, SLOT(propertyChanged(QString, QString, QDBusVariant)));
        bus.disconnect(service, path, interface, QStringLiteral("PropertyRemoved"), channelMatch,
                       QString(), this, SLOT(propertyRemoved(QString, QString)));
    }

  public slots:
    void propertyChanged(const QString&, const QString& property, const QDBusVariant&) {
        told(property);
    }
    void propertyRemoved(const QString&, const QString& property) { told(property); }

  private:
    // Runs once per signal: three properties written together mean three callbacks. `changed_` is
    // called unchecked and so must not be empty.
    void told(const QString& property) {
        if (property.startsWith(backdropProperties))
            changed_();
    }
    std::function<void()> changed_;
};

std::unique_ptr<DesktopChangeSubscription>
XfconfDesktopChanges::subscribe(std::function<void()> changed) {
    return std::make_unique<XfconfBackdropListener>(std::move(changed));
}

} // namespace ondrala::linux_desktop

#include "XfconfDesktopChanges.moc"
