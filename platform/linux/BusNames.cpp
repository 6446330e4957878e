/*
 * Asks the bus daemon itself, so the check never reaches the named service; an invalid reply
 * counts the same as no owner.
 */
#include "platform/linux/BusNames.h"

#include <QDBusConnectionInterface>

namespace ondrala::linux_platform {

bool busNameHasOwner(const QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon)
        return false;
    const QDBusReply<bool> owned = daemon->isServiceRegistered(name);
    return owned.isValid() && owned.value();
}

} // namespace ondrala::linux_platform
