// KDE Plasma (Wayland and X11): desktop pictures per output through
// plasmashell's scripting, journaled like every other setting; notifications
// silenced by a hold on plasmashell's notification service.
#include "platform/linux/desktop/DesktopFamilies.h"
#include "platform/linux/desktop/NotificationsInhibitor.h"
#include "platform/linux/desktop/PlasmaPictures.h"

namespace ondrala::linux_desktop {

namespace {

DesktopFamilyServices startKde(const DesktopContext&) {
    DesktopFamilyServices services;
    services.pictures = std::make_unique<PlasmaPictures>();
    // Lives as long as the program: the hold is its own.
    auto inhibitor = std::make_shared<NotificationsInhibitor>(QDBusConnection::sessionBus());
    services.toolTable.holdNotifications = [inhibitor](bool on) { inhibitor->hold(on); };
    return services;
}

} // namespace

DesktopFamilyDescriptor kdeDesktop() {
    return {DesktopFamily::Kde, {"kde"}, obsStudio(), startKde};
}

} // namespace ondrala::linux_desktop
