#pragma once
// Outside tools: how they are started, and which ones the desktop needs.
#include "platform/Color.h"
#include "platform/DesktopSettings.h"
#include "platform/Result.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ondrala {

// A tool's standard streams.
enum class ToolOutput {
    // The program's own: a desktop tool's complaints land in the program's
    // log, where they explain what went wrong.
    Shared,
    // None (/dev/null): a program opened for the user, like the streaming
    // application, which keeps a log of its own and runs on long after its
    // launcher returned.
    Discarded,
};

class ToolRunner {
  public:
    virtual ~ToolRunner() = default;
    // Starts the tool at the absolute path `tool` with exactly `arguments`
    // (no shell), with the program's own environment, its standard streams
    // as `output` says, and waits for it. The tool's exit status, or the
    // failure when it cannot be started or is ended by a signal.
    virtual Result<int> run(const std::string& tool, const std::vector<std::string>& arguments,
                            ToolOutput output) = 0;
    Result<int> run(const std::string& tool, const std::vector<std::string>& arguments) {
        return run(tool, arguments, ToolOutput::Shared);
    }
};

struct ToolCommand {
    std::string tool; // absolute path
    std::vector<std::string> arguments;
    ToolOutput output = ToolOutput::Shared;
    bool operator==(const ToolCommand&) const = default;
};

// The desktop's tools, as data the platform gives.
struct DesktopToolTable {
    // Run in order to hide, or to show, the desktop icons; empty where the
    // desktop has no icon setting.
    std::vector<ToolCommand> hideIcons;
    std::vector<ToolCommand> showIcons;
    // Where the desktop's icon setting is one of its settings, the change that
    // hides the icons, made after the commands above through the restore
    // journal, which puts the user's own value back when they are shown again.
    std::optional<SettingChange> iconsHidden;
    // Where hiding the icons changes settings whose new values depend on
    // what they hold (GNOME Shell's lists of extensions, from which the
    // desktop icons' extension is taken out): the changes, worked out as the
    // session goes live and made through the restore journal, which puts
    // them back with the pictures. Empty elsewhere.
    std::function<Result<std::vector<SettingChange>>()> iconsHiddenChanges;
    // What shows them where the journal holds no value of the user's (a
    // session begun by an earlier version of the program).
    std::optional<SettingValue> iconsShownByDefault;
    // Where the icons are hidden by covering the desktop with windows of the
    // program's own in the backdrop's colour (KDE Plasma, whose one icon
    // switch loses the places of icons arranged by hand): called with the
    // colour to cover the desktop in, again when the colour changes, and with
    // nullopt to take the cover away. The windows end with the program, so
    // nothing is journaled; a restart that finds the session live covers the
    // desktop again.
    std::function<Status(std::optional<Color> color)> coverDesktop;
    // The desktop's own upkeep once the icon commands have run (the Finder's
    // restart is a command above; XFCE needs a check of xfdesktop). Called with
    // the visibility just set; may be empty.
    std::function<void(bool visible)> afterIconsChanged;
    // The desktop's do-not-disturb, as the change that turns it on; made
    // through the restore journal while live. Empty where the desktop has
    // none Ondrala knows.
    std::optional<SettingChange> notificationsSilenced;
    // Where do-not-disturb is instead a hold on the notification service
    // (KDE Plasma): called with true to take it, false to give it back. The
    // hold is the program's own and ends with it, so nothing is journaled;
    // a restart that finds the session live takes it again.
    std::function<void(bool hold)> holdNotifications;
    // Where the window manager's windows are reached as settings (KWin:
    // each window's "minimized" by its id), the changes that hide every
    // other application's windows now, made through the restore journal in
    // place of hiding application by application: KWin's windows carry no
    // mark of ours that could outlive a crash. Empty: applications are
    // hidden one by one.
    std::function<Result<std::vector<SettingChange>>()> otherWindowsHidden;
    // With the above: the window that has the focus as Go Live begins, as
    // the change that takes the focus away ("active" false), recorded with
    // Go Live's settings; bringing the streaming application forward takes
    // the focus, and ending live gives it back after the windows are shown
    // again. nullopt when no window has it.
    std::function<Result<std::optional<SettingChange>>()> focusedWindow;
    // Opens the streaming application and returns at once. Where the
    // application would inherit the opener's standard streams (`gio
    // launch`), its output is Discarded: the application's log is not the
    // program's.
    ToolCommand openStreamingApp;
    // Case-sensitive piece of an application's name that marks it as the
    // streaming application.
    std::string streamingAppNameFragment;
};

// The table for macOS: the Finder's setting and Ecamm Live.
DesktopToolTable macDesktopToolTable();

} // namespace ondrala
