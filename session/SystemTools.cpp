#include "app/AppDelegate.h"

namespace ondrala {

int AppDelegate::run(const std::string& tool, const std::vector<std::string>& arguments,
                     ToolOutput output) {
    // The callers go on whatever a tool did; a tool that could not be started
    // at all counts as one that failed.
    const Result<int> status = platform_.tools->run(tool, arguments, output);
    return status ? *status : -1;
}

Status AppDelegate::setDesktopIcons(bool visible) {
    const DesktopToolTable& table = platform_.toolTable;
    // Each command runs whatever became of the one before.
    for (const ToolCommand& command : visible ? table.showIcons : table.hideIcons)
        run(command.tool, command.arguments, command.output);
    Status result = Status::success();
    if (const auto& hidden = table.iconsHidden) {
        const SettingAddress& address = hidden->address;
        if (!visible) {
            result = journal_.apply({*hidden});
        } else if (journal_.holds(address)) {
            result = journal_.restore([&](const SettingAddress& a) { return a == address; });
        } else if (table.iconsShownByDefault) {
            // Hidden by an earlier version, which kept no value of the
            // user's: shown the default way, if still hidden the way Ondrala
            // hides them.
            const auto now = platform_.settings->read({address});
            if (!now)
                result = now.status();
            else if ((*now)[0] == SettingRead(hidden->value))
                result = platform_.settings->write(address, *table.iconsShownByDefault);
        }
    }
    if (table.iconsHiddenChanges && !visible && result) {
        // Shown again by the journal, with everything else going live
        // changed.
        const Result<std::vector<SettingChange>> changes = table.iconsHiddenChanges();
        result = changes ? journal_.apply(*changes) : changes.status();
    }
    if (table.coverDesktop && result) {
        result = table.coverDesktop(visible ? std::nullopt
                                            : std::optional<Color>(currentBackdrop().color()));
    }
    // The desktop's upkeep follows a change that was made, not one refused.
    if (result && table.afterIconsChanged)
        table.afterIconsChanged(visible);
    return result;
}

std::shared_ptr<RunningApplication> AppDelegate::ecamm() const {
    const std::string& fragment = platform_.toolTable.streamingAppNameFragment;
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
    table.hideIcons = {finderSetting("false"), restartFinder};
    table.showIcons = {finderSetting("true"), restartFinder};
    table.openStreamingApp = {"/usr/bin/open", {"-a", "Ecamm Live"}};
    table.streamingAppNameFragment = "Ecamm";
    return table;
}

} // namespace ondrala
