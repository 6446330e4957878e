// Cinnamon: the picture in org.cinnamon.desktop.background, the icons by
// nemo-desktop's own layout switch, do-not-disturb in Cinnamon's notification
// settings, and whether the panel is dark from the shell theme.
#include "platform/linux/desktop/cinnamon/CinnamonDesktop.h"

#include "platform/linux/desktop/cinnamon/CinnamonPanelTheme.h"
#include "platform/linux/desktop/gnome/GSettingsDesktops.h"

namespace ondrala::linux_desktop {

IconsBySetting cinnamonIconSwitch() {
    // nemo-desktop follows `desktop-layout` while it runs, however it was
    // started: 'false::false' is "icons on no monitor". `show-desktop-icons`
    // only tells cinnamon-session whether to start nemo-desktop at all:
    // switching it off kills nemo-desktop, a nemo-desktop started otherwise
    // ignores it, and a crash while live would leave the next login without
    // icons. Earlier versions used it; their sessions are shown through it.
    return IconsBySetting{
        SettingChange{{"gsettings", "org.nemo.desktop", "desktop-layout"}, "false::false"},
        true,
        {},
        SettingChange{{"gsettings", "org.nemo.desktop", "show-desktop-icons"}, false}};
}

DesktopFamilyDescriptor cinnamonDesktop() {
    return {DesktopFamily::Cinnamon,
            {"x-cinnamon", "cinnamon"},
            obsStudio(),
            [](const DesktopContext& context) {
                DesktopFamilyServices services = withGSettingsSilence(
                    startWithGSettingsPictures(context, cinnamonBackground()),
                    "org.cinnamon.desktop.notifications", "display-notifications", false);
                services.capabilities.icons = cinnamonIconSwitch();
                services.panelDarkMode = cinnamonPanelDarkMode();
                return services;
            }};
}

} // namespace ondrala::linux_desktop
