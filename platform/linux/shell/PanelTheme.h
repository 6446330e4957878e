#pragma once
// The text colour of the desktop's panel, which template symbols are drawn in
// (the tray exports pixels, so the program must pick the colour itself).
#include <QColor>

#include <optional>

namespace ondrala::linux_shell {

// Light text on a dark panel and dark text on a light one, where the desktop
// says which it has (`panelDarkMode`); otherwise the window text colour of
// Qt's palette, which follows the desktop's theme where Qt has a theme plugin
// for it.
QColor panelForeground(std::optional<bool> panelDarkMode);

} // namespace ondrala::linux_shell
