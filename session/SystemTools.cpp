/*
 * Runs outside tools for the delegate, switches the desktop icons, finds the running streaming
 * application, and builds the macOS command table. capabilitiesOf turns such a table into the
 * capabilities the delegate works from, so ecamm looks for whatever name fragment the platform
 * supplies.
 */
#include "app/AppDelegate.h"

namespace ondrala {

int AppDelegate::run(const std::string& tool, const std::vector<std::string>& arguments,
                     ToolOutput output) {
    // The callers go on whatever a tool did; a tool that could not be started
    // at all counts as one that failed.
    const Result<int> status = platform_.tools->run(tool, arguments, output);
    // -1 cannot be mistaken for a normal exit status, which lies between 0 and 255.
    return status ? *status : -1;
}

Status AppDelegate::setDesktopIcons(bool visible) {
    return visible ? icons_.show() : icons_.hide(currentBackdrop().color());
}

std::shared_ptr<RunningApplication> AppDelegate::ecamm() const {
    const std::string& fragment = platform_.capabilities.streamingApp.nameFragment;
    // The first match wins, and case counts: the fragment "Ecamm" finds "Ecamm Live" but not
    // "ecamm live". An application without a name is passed over.
    for (const auto& app : platform_.workspace->runningApplications()) {
        const auto name = app->localizedName();
        if (name && name->find(fragment) != std::string::npos)
            return app;
    }
    return nullptr;
}

DesktopToolTable macDesktopToolTable() {
    const auto finderSetting = [](const char* value) {
        return ToolCommand{"/usr/bin/defaults",
                           {"write", "com.apple.finder", "CreateDesktop", "-bool", value}};
    };
    const ToolCommand restartFinder{"/usr/bin/killall", {"Finder"}};
    DesktopToolTable table;
    // The order matters: Finder reads CreateDesktop when it starts, so the value must be written
    // before the restart that makes it take effect.
    table.hideIcons = {finderSetting("false"), restartFinder};
    table.showIcons = {finderSetting("true"), restartFinder};
    table.openStreamingApp = {"/usr/bin/open", {"-a", "Ecamm Live"}};
    table.streamingAppNameFragment = "Ecamm";
    return table;
}

DesktopCapabilities capabilitiesOf(const DesktopToolTable& table) {
    DesktopCapabilities capabilities;
    capabilities.icons = IconsByCommands{table.hideIcons, table.showIcons};
    capabilities.streamingApp = {table.openStreamingApp, table.streamingAppNameFragment};
    return capabilities;
}

} // namespace ondrala
