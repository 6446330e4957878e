/*
 * Fills in the table of desktop commands for one family. XFCE gets callbacks that run inside the
 * program, Cinnamon and MATE get gsettings commands that differ only in their schema, and the
 * streaming application's launch is the same for each family.
 */
#include "platform/linux/desktop/DesktopTools.h"

#include "platform/linux/desktop/DesktopEntries.h"
#include "platform/linux/desktop/XfconfClient.h"

namespace ondrala::linux_desktop {

namespace {

const char* const obsDesktopFile = "com.obsproject.Studio.desktop";
constexpr int iconStyleNone = 0;
constexpr int iconStyleFiles = 2;

// The value is passed as the text true or false, as one argument of its own.
ToolCommand gsettingsFlag(const std::string& schema, const std::string& key, bool value) {
    return {"/usr/bin/gsettings", {"set", schema, key, value ? "true" : "false"}};
}

} // namespace

DesktopToolTable linuxDesktopToolTable(DesktopFamily family,
                                       std::shared_ptr<XfdesktopHealth> health,
                                       const std::vector<std::filesystem::path>& applicationDirs) {
    DesktopToolTable table;
    switch (family) {
    case DesktopFamily::Xfce:
        // xfconf over the bus: starting xfconf-query for it takes 40-70 ms.
        table.setIconsInProcess = [](bool visible) {
            // The client is made at each call, so the callback depends on nothing from this
            // function: visible writes 2, hidden writes 0.
            XfconfClient xfconf;
            (void)xfconf.set(QStringLiteral("xfce4-desktop"),
                             QStringLiteral("/desktop-icons/style"),
                             QVariant(visible ? iconStyleFiles : iconStyleNone));
        };
        // Without a health object the hook stays unset; with one, the captured shared_ptr keeps it
        // alive as long as the hook.
        if (health) {
            table.afterIconsChanged = [health](bool visible) {
                if (visible)
                    (void)health->iconsShown();
                else
                    health->iconsHidden();
            };
        }
        break;
    case DesktopFamily::Cinnamon:
        table.hideIcons = {gsettingsFlag("org.nemo.desktop", "show-desktop-icons", false)};
        table.showIcons = {gsettingsFlag("org.nemo.desktop", "show-desktop-icons", true)};
        break;
    case DesktopFamily::Mate:
        table.hideIcons = {gsettingsFlag("org.mate.background", "show-desktop-icons", false)};
        table.showIcons = {gsettingsFlag("org.mate.background", "show-desktop-icons", true)};
        break;
    // No icon command or callback is set here; the icon members keep their defaults.
    case DesktopFamily::Gnome:
    case DesktopFamily::Other:
        break;
    }
    // `gio launch` returns at once; without the entry it fails, which going
    // live shrugs off.
    const auto entry = findDesktopFile(applicationDirs, obsDesktopFile);
    // Passes the full path of the entry when one was found, else the bare file name.
    table.openStreamingApp = {"/usr/bin/gio", {"launch", entry ? entry->string() : obsDesktopFile}};
    table.streamingAppNameFragment = "OBS";
    return table;
}

} // namespace ondrala::linux_desktop
