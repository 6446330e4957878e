// XFCE: pictures and the icon setting in xfconf (channel xfce4-desktop),
// xfdesktop looked after while it follows them, the panel's dark mode from
// xfce4-panel's channel.
#include "platform/linux/desktop/common/DesktopFamilies.h"
#include "platform/linux/desktop/x11/X11WorkspaceChanges.h"
#include "platform/linux/desktop/xfce/XfcePictures.h"
#include "platform/linux/desktop/xfce/XfconfClient.h"
#include "platform/linux/desktop/xfce/XfconfDesktopChanges.h"
#include "platform/linux/desktop/xfce/XfdesktopHealth.h"

namespace ondrala::linux_desktop {

namespace {

constexpr int iconStyleNone = 0;
constexpr int iconStyleFiles = 2;

// xfce4-panel's /panels/dark-mode; nullopt when xfconf cannot be asked.
std::optional<bool> panelDarkMode() {
    const XfconfClient::Value value =
        XfconfClient().get(QStringLiteral("xfce4-panel"), QStringLiteral("/panels/dark-mode"));
    if (!value.status)
        return std::nullopt;
    // The panel is light unless the setting says otherwise (Debian's default
    // panel layout sets it; a panel set up by hand often has none).
    if (!value.value)
        return false;
    if (value.value->typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.value->toBool();
}

DesktopFamilyServices startXfce(const DesktopContext& context) {
    auto health = std::make_shared<XfdesktopHealth>(context.display);

    DesktopFamilyServices services;
    services.pictures = std::make_unique<XfcePictures>(context.x, health);
    // Style 0 shows none; the user's own (file icons, or 1: minimised
    // windows) comes back from the journal.
    // xfdesktop is looked after once the style has changed.
    services.capabilities.icons = IconsBySetting{
        SettingChange{xfceDesktopSetting(QStringLiteral("/desktop-icons/style")), iconStyleNone},
        iconStyleFiles, [health](bool visible) {
            if (visible)
                (void)health->iconsShown();
            else
                health->iconsHidden();
        }};
    // xfce4-notifyd's do-not-disturb, absent until the user first sets it.
    // Critical notifications still show under it: the daemon's own rule.
    services.capabilities.silence =
        SettingChange{{"xfconf", "xfce4-notifyd", "/do-not-disturb"}, true};
    // Every picture change makes xfdesktop reload; a broken one is repaired
    // at once and watched for a while.
    services.afterXfconfChanges = [health] {
        (void)health->repairIfBroken(std::chrono::milliseconds(0));
        health->watchAfterChange();
    };
    // Quit right after End Live must not leave an xfdesktop that the last
    // picture changes broke or crashed: the watch above repairs it only
    // while the event loop runs.
    services.beforeExit = [health] { (void)health->settleBeforeExit(); };
    // Pictures are per monitor and workspace: a workspace added, and the
    // properties xfdesktop writes for it and for a new monitor.
    services.changes.push_back(std::make_unique<X11WorkspaceChanges>(context.display));
    services.changes.push_back(std::make_unique<XfconfDesktopChanges>());
    services.panelDarkMode = panelDarkMode();
    return services;
}

} // namespace

DesktopFamilyDescriptor xfceDesktop() {
    return {DesktopFamily::Xfce, {"xfce"}, obsStudio(), startXfce};
}

} // namespace ondrala::linux_desktop
