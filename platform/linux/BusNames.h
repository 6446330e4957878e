#pragma once
// Whether a name on a D-Bus bus has an owner: the one check the desktop's
// services, the shell and the command line make before they call a service,
// so that an activatable one is not started for nothing and a missing one is
// told apart from one that fails.
#include <QDBusConnection>
#include <QString>

namespace ondrala::linux_platform {

// true when `name` has an owner on `bus` now. false when it has none, and
// also when the bus is not connected or does not answer: either way there is
// no one to call.
bool busNameHasOwner(const QDBusConnection& bus, const QString& name);

} // namespace ondrala::linux_platform
