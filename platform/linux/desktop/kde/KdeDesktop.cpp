// KDE Plasma (Wayland and X11): desktop pictures per output through
// plasmashell's scripting, journaled like every other setting; the icons
// under a cover of our own that KWin keeps below every window; the other
// windows, native Wayland ones too, minimised through KWin's scripting and
// journaled; notifications silenced by a hold on plasmashell's notification
// service.
#include "platform/linux/desktop/common/DesktopFamilies.h"
#include "platform/linux/desktop/kde/KWinDesktopCover.h"
#include "platform/linux/desktop/kde/KWinWindows.h"
#include "platform/linux/desktop/kde/NotificationsInhibitor.h"
#include "platform/linux/desktop/kde/PlasmaPictures.h"
#include "platform/linux/desktop/kde/PlasmaWallpaperChanges.h"

#include <unistd.h>

namespace ondrala::linux_desktop {

namespace {

DesktopFamilyServices startKde(const DesktopContext& context) {
    DesktopFamilyServices services;
    services.pictures = std::make_unique<PlasmaPictures>();
    // One answer thread for every KWin script of the program.
    const std::shared_ptr<KWinScripts> kwin =
        context.kwin ? context.kwin : std::make_shared<KWinScripts>();
    const pid_t own = ::getpid();
    auto windows = std::make_shared<KWinWindows>(kwin);
    services.applications = std::make_unique<WindowManagerApplications>(windows, own);
    services.capabilities.windows =
        WindowHiding{[windows, own] {
                         return hidingChanges(*windows, kwinStore, own, obsStudio().nameFragment);
                     },
                     [windows, own] { return focusChange(*windows, kwinStore, own); }};
    auto cover = std::make_shared<KWinDesktopCover>(kwin);
    services.capabilities.icons =
        IconsByCover{[cover](std::optional<Color> color) { return cover->cover(color); }};
    // Lives as long as the program: the hold is its own.
    auto inhibitor = std::make_shared<NotificationsInhibitor>(QDBusConnection::sessionBus());
    services.capabilities.silence = NotificationHold{[inhibitor](bool on) { inhibitor->hold(on); }};
    // Pictures are per output (virtual desktops share them): the outputs
    // come through Qt's screens, their desktops' wallpapers from plasmashell.
    services.changes.push_back(std::make_unique<PlasmaWallpaperChanges>());
    return services;
}

} // namespace

DesktopFamilyDescriptor kdeDesktop() {
    return {DesktopFamily::Kde, {"kde"}, obsStudio(), startKde};
}

} // namespace ondrala::linux_desktop
