/*
 * Translates a QAction into the property list that com.canonical.dbusmenu uses for a menu entry.
 * dbusMenuProperties() reads the action's current state and calls the other two functions for the
 * label and the shortcut. Nothing is kept between calls, and properties that do not apply are left
 * out.
 */
#include "platform/linux/shell/tray/DBusMenuItems.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace ondrala::linux_shell {

// The first ampersand, Qt's mnemonic mark, becomes the protocol's underscore: "&Open" gives
// "_Open". One at the very end has no letter to mark, so the text stays as it is.
QString dbusMenuLabel(const QString& text) {
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    if (at < 0 || at == text.size() - 1)
        return text;
    QString label = text;
    label[at] = QLatin1Char('_');
    return label;
}

// One inner list per chord, modifiers first: Ctrl+Shift+S gives {Control, Shift, S}, and Ctrl+K,
// Ctrl+C gives two lists.
std::vector<std::vector<QString>> dbusMenuShortcut(const QKeySequence& sequence) {
    std::vector<std::vector<QString>> chords;
    for (int i = 0; i < sequence.count(); ++i) {
        const QKeyCombination combination = sequence[i];
        const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
        std::vector<QString> tokens;
        if (modifiers & Qt::MetaModifier)
            tokens.push_back(QStringLiteral("Super"));
        if (modifiers & Qt::ControlModifier)
            tokens.push_back(QStringLiteral("Control"));
        if (modifiers & Qt::AltModifier)
            tokens.push_back(QStringLiteral("Alt"));
        if (modifiers & Qt::ShiftModifier)
            tokens.push_back(QStringLiteral("Shift"));
        if (modifiers & Qt::KeypadModifier)
            tokens.push_back(QStringLiteral("Num"));
        // The key is converted without its modifiers, which are already tokens. Portable text
        // keeps its name independent of the user's language.
        const QString key = QKeySequence(combination.key()).toString(QKeySequence::PortableText);
        if (key == QLatin1String("+"))
            tokens.push_back(QStringLiteral("plus"));
        else if (key == QLatin1String("-"))
            tokens.push_back(QStringLiteral("minus"));
        else
            tokens.push_back(key);
        chords.push_back(std::move(tokens));
    }
    return chords;
}

bus_values::Properties dbusMenuProperties(const QAction& action) {
    bus_values::Properties properties;
    auto add = [&properties](const char* name, bus_values::Value value) {
        properties.emplace_back(QString::fromLatin1(name), std::move(value));
    };
    // Written in the order of their names.
    if (action.isSeparator()) {
        add("type", QStringLiteral("separator"));
        add("visible", action.isVisible());
        return properties;
    }
    if (action.menu())
        add("children-display", QStringLiteral("submenu"));
    add("enabled", action.isEnabled());
    const QIcon icon = action.icon();
    // A theme name is preferred, as the panel can then draw the icon in its own size and style.
    // Otherwise a 16-pixel PNG is sent, and a null icon adds neither property.
    if (!icon.name().isEmpty()) {
        add("icon-name", icon.name());
    } else if (!icon.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.pixmap(16).save(&buffer, "PNG");
        add("icon-data", png);
    }
    add("label", dbusMenuLabel(action.text()));
    if (const QKeySequence shortcut = action.shortcut(); !shortcut.isEmpty())
        add("shortcut", dbusMenuShortcut(shortcut));
    if (action.isCheckable()) {
        // Only an exclusive group makes the entry a radio button; a checkable action in any other
        // group, or in none, is a checkmark.
        const bool radio = action.actionGroup() && action.actionGroup()->isExclusive();
        add("toggle-state", action.isChecked() ? 1 : 0);
        add("toggle-type", radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
    }
    add("visible", action.isVisible());
    return properties;
}

} // namespace ondrala::linux_shell
