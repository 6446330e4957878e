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

// The menu's top-left corner: right of and below `at` where it fits on
// `screen`, otherwise left of or above it, and in any case on the screen.
QPoint menuPlacement(QPoint at, QSize menu, QRect screen);

} // namespace ondrala::linux_shell
