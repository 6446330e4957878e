#pragma once
// The text colour of the desktop's panel, which template symbols are drawn in
// (the tray exports pixels, so the program must pick the colour itself).
#include <QColor>

namespace ondrala::linux_shell {

// On XFCE, light text when xfce4-panel runs in dark mode and dark text
// otherwise; elsewhere (or when xfconf does not answer) the window text colour of Qt's palette,
// which follows the desktop's theme where Qt has a theme plugin for it.
QColor panelForeground();

} // namespace ondrala::linux_shell
