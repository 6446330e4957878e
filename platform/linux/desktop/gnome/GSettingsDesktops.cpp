// The GNOME family, and what it shares with Cinnamon and MATE: pictures in
// GSettings, each family under its own schema, and do-not-disturb as a key.
#include "platform/linux/desktop/gnome/GSettingsDesktops.h"

#include "platform/linux/desktop/common/UnsupportedPictures.h"
#include "platform/linux/desktop/gnome/GSettingsPictureChanges.h"
#include "platform/linux/desktop/gnome/GnomeShellDesktop.h"

namespace ondrala::linux_desktop {

DesktopFamilyServices startWithGSettingsPictures(const DesktopContext& context,
                                                 const GSettingsBackground& background) {
    DesktopFamilyServices services;
    if (hasSchema(background.schema)) {
        services.pictures = std::make_unique<GSettingsPictures>(background);
        services.changes.push_back(std::make_unique<GSettingsPictureChanges>(background.schema));
    } else {
        services.pictures = std::make_unique<UnsupportedPictures>(
            context.currentDesktop.empty() ? "this desktop" : context.currentDesktop);
        services.notices.push_back(
            "Ondrala can't change the desktop picture: the settings schema " + background.schema +
            " is not installed. Going live leaves the picture as it is.");
    }
    return services;
}

DesktopFamilyServices withGSettingsSilence(DesktopFamilyServices services,
                                           const std::string& schema, const std::string& key,
                                           bool silencedValue) {
    if (hasSchema(schema))
        services.capabilities.silence = SettingChange{{"gsettings", schema, key}, silencedValue};
    return services;
}

DesktopFamilyDescriptor gnomeDesktop() {
    // GNOME Shell has no desktop icons of its own (an extension draws them).
    return {DesktopFamily::Gnome,
            {"gnome", "gnome-classic", "ubuntu", "budgie", "pantheon", "unity"},
            obsStudio(),
            [](const DesktopContext& context) {
                // Banners off is GNOME's do-not-disturb.
                return withGnomeShell(
                    withGSettingsSilence(startWithGSettingsPictures(context, gnomeBackground()),
                                         "org.gnome.desktop.notifications", "show-banners", false));
            }};
}

} // namespace ondrala::linux_desktop
