#pragma once
// Where the tray menu opens when the program opens it itself (a click that
// the panel hands over as the item's Activate, or Qt's own tray icon's
// click): at the point the panel gives, which is the edge of the item that
// faces the screen (xapp gives the item's top-left corner on a bottom panel,
// its bottom-left on a top one), opening away from the screen's edge.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace ondrala::linux_shell {

// The point the menu opens at, from the one the panel gave and the pointer's:
// a panel names a corner of the item just clicked, near the pointer (xapp:
// 14 and 20 pixels off). 0, 0 is no point, and nor is one far from the
// pointer: Debian's mate-panel 1.27 gives the item's place in its applet,
// not on the screen (0, 25 for an item at 1740, 12).
QPoint menuAnchor(QPoint given, QPoint pointer);

// The menu's top-left corner: right of and below `at` where it fits on
// `screen`, otherwise left of or above it, and in any case on the screen.
QPoint menuPlacement(QPoint at, QSize menu, QRect screen);

} // namespace ondrala::linux_shell
