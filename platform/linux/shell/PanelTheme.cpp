/*
 * Maps a known panel mode to a fixed light or dark colour, and asks Qt's palette only without one.
 */
#include "platform/linux/shell/PanelTheme.h"

#include <QGuiApplication>
#include <QPalette>

namespace ondrala::linux_shell {

QColor panelForeground(std::optional<bool> panelDarkMode) {
    if (panelDarkMode)
        return *panelDarkMode ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x2E, 0x34, 0x36);
    return QGuiApplication::palette().color(QPalette::WindowText);
}

} // namespace ondrala::linux_shell
