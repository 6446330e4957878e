#pragma once
// What the panel is told about one menu entry: the com.canonical.dbusmenu
// properties of a QAction, as Qt's own menu export writes them (panels have
// been shown Qt's for years, so they are the ones known to look right).
#include "platform/linux/shell/tray/BusValues.h"

#include <QKeySequence>

class QAction;

namespace ondrala::linux_shell {

// Every property of the entry, in the order of their names; a separator has its type and
// visibility only.
bus_values::Properties dbusMenuProperties(const QAction& action);

// The label with its first '&' mnemonic marker (not a trailing one) written
// as dbusmenu's '_'.
QString dbusMenuLabel(const QString& text);

// The key sequence as dbusmenu's list of key chords, each chord its
// modifiers ("Control", "Alt", "Shift", "Super", "Num") then its key.
std::vector<std::vector<QString>> dbusMenuShortcut(const QKeySequence& sequence);

} // namespace ondrala::linux_shell
