/*
 * Only tells the event loop to stop, so terminate() returns to its caller.
 */
#include "platform/linux/shell/QtApplicationControl.h"

#include <QCoreApplication>

namespace ondrala::linux_shell {

void QtApplicationControl::terminate() {
    QCoreApplication::exit(0);
}

} // namespace ondrala::linux_shell
