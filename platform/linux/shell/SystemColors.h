#pragma once
// Concrete values for the colours the core hands over, including the few
// named system colours, which the desktop does not define for us.
#include "platform/Color.h"

#include <QColor>

namespace ondrala::linux_shell {

// Fixed values chosen to stay legible on both light and dark panels and menus:
// red #FF3B30, secondary label #8C8C91, grey #8E8E93; alpha applies on top.
QColor resolveColor(const Color& color);

} // namespace ondrala::linux_shell
