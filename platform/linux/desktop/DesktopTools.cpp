#include "platform/linux/desktop/DesktopTools.h"

#include "platform/linux/desktop/DesktopEntries.h"

namespace ondrala::linux_desktop {

namespace {

const char* const obsDesktopFile = "com.obsproject.Studio.desktop";

ToolCommand xfceIconStyle(int style) {
    return {"/usr/bin/xfconf-query",
            {"-c", "xfce4-desktop", "-p", "/desktop-icons/style", "-n", "-t", "int", "-s",
             std::to_string(style)}};
}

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
        table.hideIcons = {xfceIconStyle(0)};
        table.showIcons = {xfceIconStyle(2)};
        if (health) {
            table.afterIconsChanged = [health](bool visible) {
                if (visible) {
                    // Off air: a fresh xfdesktop takes the next hide safely.
                    (void)health->restart();
                } else {
                    // On air only a broken one is restarted: it would not show
                    // the backdrop otherwise.
                    (void)health->repairIfBroken(std::chrono::milliseconds(150));
                }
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
    case DesktopFamily::Gnome:
    case DesktopFamily::Other:
        break;
    }
    // `gio launch` returns at once; without the entry it fails, which going
    // live shrugs off.
    const auto entry = findDesktopFile(applicationDirs, obsDesktopFile);
    table.openStreamingApp = {"/usr/bin/gio", {"launch", entry ? entry->string() : obsDesktopFile}};
    table.streamingAppNameFragment = "OBS";
    return table;
}

} // namespace ondrala::linux_desktop
