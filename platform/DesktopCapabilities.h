#pragma once
// What the desktop the program runs on can do for a live session, one entry
// per capability, each in the one shape the desktop offers it: how its icons
// are hidden, whether its window manager hides windows through settings, how
// its notifications are silenced, and how the streaming application is opened
// and known. A capability the desktop lacks is absent as a whole.
#include "platform/Color.h"
#include "platform/DesktopSettings.h"
#include "platform/Result.h"
#include "platform/Tools.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ondrala {

// ---- The desktop icons ----

// Commands run in order to hide, or to show, the icons (the macOS table's:
// the Finder's setting and its restart). Nothing is journaled.
struct IconsByCommands {
    std::vector<ToolCommand> hide;
    std::vector<ToolCommand> show;
};

// The icons are one of the desktop's settings (XFCE's icon style, nemo's
// desktop layout on Cinnamon, MATE's GSettings switch), changed through the
// restore journal, which puts the user's own value back when they are shown
// again.
struct IconsBySetting {
    SettingChange hidden;
    // What shows them where the journal holds no value of the user's (a
    // session begun by an earlier version of the program): written to the
    // setting that version hid them with (`earlier`, else `hidden`'s).
    SettingValue shownByDefault;
    // The desktop's own upkeep after a change was made (not one refused),
    // with the visibility just set: XFCE's check of xfdesktop. May be empty.
    std::function<void(bool visible)> upkeep = {};
    // Where earlier versions hid the icons with another setting (Cinnamon:
    // nemo's show-desktop-icons, before its desktop-layout), that setting as
    // they changed it: a session they began still has it in its journal, or
    // only on the desktop, and showing the icons puts it back.
    std::optional<SettingChange> earlier = std::nullopt;
    // Where the icons may go only once the desktop has drawn the new
    // pictures (MATE: caja draws the picture while its icons are shown, and
    // once they are hidden mate-settings-daemon draws it only if it happens
    // to be set up to; hidden while caja was still fading to the backdrop,
    // they left the old picture on screen). Called as Go Live begins, before
    // the pictures change; what it returns says whether the desktop has
    // drawn a picture since, and Go Live asks it from the event loop and
    // hides the icons once it says so (or after a few seconds in any case).
    // Empty: the icons go in the pictures' batch, right after them.
    std::function<std::function<bool()>()> watchPicturesDrawn = {};
};

// Hiding the icons changes settings whose new values depend on what they hold
// (GNOME Shell's lists of extensions, from which the desktop icons' extension
// is taken out): the changes, worked out as the session goes live and made
// through the restore journal, which puts them back with the pictures.
struct IconsByWorkedOutSettings {
    std::function<Result<std::vector<SettingChange>>()> hiddenChanges;
};

// The icons are hidden by covering the desktop with windows of the program's
// own in the backdrop's colour (KDE Plasma, whose one icon switch loses the
// places of icons arranged by hand): called with the colour to cover the
// desktop in, again when the colour changes, and with nullopt to take the
// cover away. The windows end with the program, so nothing is journaled; a
// restart that finds the session live covers the desktop again.
struct IconsByCover {
    std::function<Status(std::optional<Color> color)> cover;
};

// monostate: the desktop has no icons Ondrala knows how to hide.
using IconHidingWay = std::variant<std::monostate, IconsByCommands, IconsBySetting,
                                   IconsByWorkedOutSettings, IconsByCover>;

// ---- The other applications' windows ----

// Where the window manager's windows are reached as settings (KWin, GNOME
// Shell with Ondrala's extension: each window's "minimized" by its id). Where
// absent, applications are hidden one by one.
struct WindowHiding {
    // The changes that hide every other application's windows now, made
    // through the restore journal: these windows carry no mark of ours that
    // could outlive a crash.
    std::function<Result<std::vector<SettingChange>>()> otherWindowsHidden;
    // The window that has the focus as Go Live begins, as the change that
    // takes the focus away ("active" false), recorded with Go Live's
    // settings; bringing the streaming application forward takes the focus,
    // and ending live gives it back after the windows are shown again.
    // nullopt when no window has it.
    std::function<Result<std::optional<SettingChange>>()> focusedWindow;
};

// ---- Do-not-disturb ----

// Do-not-disturb as a hold on the notification service (KDE Plasma): called
// with true to take it, false to give it back. The hold is the program's own
// and ends with it, so nothing is journaled; a restart that finds the session
// live takes it again.
struct NotificationHold {
    std::function<void(bool hold)> hold;
};

// monostate: none Ondrala knows. A SettingChange: the desktop's
// do-not-disturb setting, as the change that turns it on, made through the
// restore journal while live.
using SilenceWay = std::variant<std::monostate, SettingChange, NotificationHold>;

// ---- The streaming application ----

struct StreamingAppTools {
    // Opens the application and returns at once. Where it would inherit the
    // opener's standard streams (`gio launch`), its output is Discarded: the
    // application's log is not the program's.
    ToolCommand open;
    // Case-sensitive piece of an application's name that marks it as the
    // streaming application.
    std::string nameFragment;
};

struct DesktopCapabilities {
    IconHidingWay icons;
    std::optional<WindowHiding> windows;
    SilenceWay silence;
    StreamingAppTools streamingApp;
};

// A desktop whose icons are hidden by the table's commands and whose
// streaming application is the table's: nothing silenced, applications hidden
// one by one.
DesktopCapabilities capabilitiesOf(const DesktopToolTable& table);

} // namespace ondrala
