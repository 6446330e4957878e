#include "platform/linux/shell/PanelTheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

#include <cstdlib>
#include <string_view>

namespace ondrala::linux_shell {

namespace {

bool onXfce() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return desktop != nullptr && std::string_view(desktop).find("XFCE") != std::string_view::npos;
}

// xfce4-panel's /panels/dark-mode; nullopt when xfconf cannot be asked.
std::optional<bool> xfcePanelDarkMode() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.xfce.Xfconf"), QStringLiteral("/org/xfce/Xfconf"),
        QStringLiteral("org.xfce.Xfconf"), QStringLiteral("GetProperty"));
    call << QStringLiteral("xfce4-panel") << QStringLiteral("/panels/dark-mode");
    QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 1000);
    // The panel is light unless the setting says otherwise (Debian's default
    // panel layout sets it; a panel set up by hand often has none).
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QLatin1String("org.xfce.Xfconf.Error.PropertyNotFound"))
        return false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().first();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace

QColor panelForeground() {
    if (onXfce()) {
        if (const std::optional<bool> dark = xfcePanelDarkMode())
            return *dark ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x2E, 0x34, 0x36);
    }
    return QGuiApplication::palette().color(QPalette::WindowText);
}

} // namespace ondrala::linux_shell
