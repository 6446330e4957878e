#pragma once
// The desktop-facing half of the Linux platform: screens and their pictures,
// the other applications' windows, and the desktop's tools, from the family
// of the session the program runs in (DesktopFamilies.h).
#include "platform/Applications.h"
#include "platform/DesktopCapabilities.h"
#include "platform/DesktopChanges.h"
#include "platform/ScreenAwake.h"
#include "platform/Screens.h"
#include "platform/Tools.h"
#include "platform/linux/desktop/common/DesktopFamilies.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrala::linux_desktop {

struct LinuxDesktop {
    DesktopFamily family = DesktopFamily::Other;
    std::unique_ptr<Screens> screens;
    std::unique_ptr<DesktopPictures> pictures;
    // Every settings service a change may have gone to.
    std::unique_ptr<DesktopSettings> settings;
    // What an earlier version kept of the user's settings, to be folded into
    // the restore journal once (then `legacyRecordFile` goes).
    std::vector<std::pair<SettingAddress, SettingRead>> legacyRecord;
    std::optional<std::filesystem::path> legacyRecordFile;
    std::unique_ptr<Applications> applications;
    DesktopCapabilities capabilities;
    // Screens, workspaces and pictures that may be new.
    std::unique_ptr<DesktopChanges> changes;
    // The session's screen-saver and power inhibitors.
    std::unique_ptr<ScreenAwake> awake;
    // Whether the panel is dark, where the desktop says; nullopt otherwise.
    std::optional<bool> panelDarkMode;
    // Run once the event loop has ended, before the program exits (may be
    // empty): a desktop broken by the last changes is repaired by then.
    std::function<void()> beforeExit;
    // Said to the user once at start: what cannot work on this desktop
    // (pictures that can't be changed, no window list on Wayland, ...).
    std::vector<std::string> startupNotices;
};

// Starts the family of the session ($XDG_CURRENT_DESKTOP) and the window
// list (X11, or XWayland on Wayland). A QGuiApplication must exist.
// `supportDir` is the program's own data directory, or nullopt when the user
// has none.
LinuxDesktop makeLinuxDesktop(const std::optional<std::filesystem::path>& supportDir);

// How the streaming application is opened: `gio launch` of its desktop entry
// found in `applicationDirs`, by name where there is none (which then fails,
// as it should, rather than start anything else), with no standard streams
// of the program's.
ToolCommand openStreamingAppCommand(const StreamingApp& app,
                                    const std::vector<std::filesystem::path>& applicationDirs);

} // namespace ondrala::linux_desktop
