// The GNOME family, Cinnamon and MATE: pictures in GSettings, each under its
// own schema; Cinnamon's and MATE's icons by a GSettings switch.
#include "platform/linux/desktop/common/DesktopFamilies.h"
#include "platform/linux/desktop/common/UnsupportedPictures.h"
#include "platform/linux/desktop/gnome/GSettingsPictureChanges.h"
#include "platform/linux/desktop/gnome/GSettingsPictures.h"
#include "platform/linux/desktop/gnome/GnomeShellDesktop.h"

namespace ondrala::linux_desktop {

namespace {

DesktopFamilyServices startWith(const DesktopContext& context,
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

// Each family's own do-not-disturb, where its schema is installed (it comes
// with the family's notification daemon).
DesktopFamilyServices withSilence(DesktopFamilyServices services, const std::string& schema,
                                  const std::string& key, bool silencedValue) {
    if (hasSchema(schema))
        services.capabilities.silence = SettingChange{{"gsettings", schema, key}, silencedValue};
    return services;
}

DesktopFamilyServices withIconSwitch(DesktopFamilyServices services, const std::string& schema) {
    services.capabilities.icons =
        IconsBySetting{SettingChange{{"gsettings", schema, "show-desktop-icons"}, false}, true, {}};
    return services;
}

} // namespace

DesktopFamilyDescriptor gnomeDesktop() {
    // GNOME Shell has no desktop icons of its own (an extension draws them).
    return {DesktopFamily::Gnome,
            {"gnome", "gnome-classic", "ubuntu", "budgie", "pantheon", "unity"},
            obsStudio(),
            [](const DesktopContext& context) {
                // Banners off is GNOME's do-not-disturb.
                return withGnomeShell(withSilence(startWith(context, gnomeBackground()),
                                                  "org.gnome.desktop.notifications", "show-banners",
                                                  false));
            }};
}

DesktopFamilyDescriptor cinnamonDesktop() {
    return {DesktopFamily::Cinnamon,
            {"x-cinnamon", "cinnamon"},
            obsStudio(),
            [](const DesktopContext& context) {
                return withSilence(
                    withIconSwitch(startWith(context, cinnamonBackground()), "org.nemo.desktop"),
                    "org.cinnamon.desktop.notifications", "display-notifications", false);
            }};
}

DesktopFamilyDescriptor mateDesktop() {
    return {DesktopFamily::Mate, {"mate"}, obsStudio(), [](const DesktopContext& context) {
                return withSilence(
                    withIconSwitch(startWith(context, mateBackground()), "org.mate.background"),
                    "org.mate.NotificationDaemon", "do-not-disturb", true);
            }};
}

} // namespace ondrala::linux_desktop
