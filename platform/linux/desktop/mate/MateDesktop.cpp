// MATE: the picture in org.mate.background, the icons by caja's switch in the
// same schema, do-not-disturb in mate-notification-daemon's settings, and
// whether the panel is dark from the panel's colour or the GTK theme.
#include "platform/linux/desktop/gnome/GSettingsDesktops.h"
#include "platform/linux/desktop/mate/CajaPictureWatch.h"
#include "platform/linux/desktop/mate/MatePanelTheme.h"

namespace ondrala::linux_desktop {

namespace {

// One picture for every monitor, as a path, not a URI. Its dconf path is
// /org/mate/desktop/background/, not the schema's name.
GSettingsBackground mateBackground() {
    return {"org.mate.background", "picture-filename", false, {}};
}

} // namespace

DesktopFamilyDescriptor mateDesktop() {
    return {DesktopFamily::Mate, {"mate"}, obsStudio(), [](const DesktopContext& context) {
                DesktopFamilyServices services =
                    withGSettingsSilence(startWithGSettingsPictures(context, mateBackground()),
                                         "org.mate.NotificationDaemon", "do-not-disturb", true);
                // caja draws the icons while this is true. A caja started with
                // -n (no windows of its own) quits once it has none to draw,
                // and nothing starts it again: the session's caja, started
                // without -n, redraws them when the switch comes back.
                // Hidden once caja has drawn the backdrop: with caja's window
                // gone only mate-settings-daemon draws a new picture, and it is
                // set up to only where the icons were off when it started, 8 s
                // after it saw the session running, or once the switch went off
                // after caja's window had gone; the switch coming on after
                // caja's window is back undoes that. So after an End Live it
                // may well not draw.
                IconsBySetting icons{
                    .hidden = {{"gsettings", "org.mate.background", "show-desktop-icons"}, false},
                    .shownByDefault = true,
                    .watchPicturesDrawn = [x = context.x] { return watchCajaPicture(x); }};
                services.capabilities.icons = std::move(icons);
                services.panelDarkMode = matePanelDarkMode();
                return services;
            }};
}

} // namespace ondrala::linux_desktop
