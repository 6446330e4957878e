/*
 * Turns a core colour into a QColor: a named system colour maps to a fixed value, and
 * SystemColor::None takes the colour's own channels, held to 0 to 1.
 */
#include "platform/linux/shell/SystemColors.h"

#include <algorithm>

namespace ondrala::linux_shell {

namespace {

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

QColor resolveColor(const Color& color) {
    QColor base;
    switch (color.system) {
    case SystemColor::Red:
        base = QColor(0xFF, 0x3B, 0x30);
        break;
    case SystemColor::SecondaryLabel:
        base = QColor(0x8C, 0x8C, 0x91);
        break;
    case SystemColor::Gray:
        base = QColor(0x8E, 0x8E, 0x93);
        break;
    case SystemColor::None:
        base = QColor::fromRgbF(clamp01(color.red), clamp01(color.green), clamp01(color.blue));
        break;
    }
    // Named colours are opaque until here, so an alpha of 0.5 halves them too.
    base.setAlphaF(clamp01(color.alpha));
    return base;
}

} // namespace ondrala::linux_shell
