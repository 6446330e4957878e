#pragma once
// The desktop families Ondrala knows, one descriptor each: which sessions
// belong to it, and what it supports (desktop pictures, the icon setting, the
// panel's colours, the streaming application). The program reads
// $XDG_CURRENT_DESKTOP once at start, takes the first descriptor that claims
// the session, and starts it; a family that lacks a part says so in a notice
// instead of pretending. A new desktop is a new descriptor in the table.
#include "platform/Applications.h"
#include "platform/DesktopCapabilities.h"
#include "platform/DesktopChanges.h"
#include "platform/Screens.h"
#include "platform/Tools.h"
#include "platform/linux/desktop/x11/X11Connection.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrala::linux_desktop {

class KWinScripts;

enum class DesktopFamily { Xfce, Gnome, Cinnamon, Mate, Kde, Other };

// What a family's start-up is given.
struct DesktopContext {
    // The program's own data directory, where a backend keeps what it must
    // put back; nullopt when the user has none.
    std::optional<std::filesystem::path> supportDir;
    // The X server, or null without X11 (Wayland without XWayland).
    std::shared_ptr<X11Connection> x;
    std::string display;        // $DISPLAY
    std::string currentDesktop; // $XDG_CURRENT_DESKTOP, for messages
    // KWin's scripting (started only when first used).
    std::shared_ptr<KWinScripts> kwin;
};

// What a started family gives the program.
struct DesktopFamilyServices {
    std::unique_ptr<DesktopPictures> pictures;
    // The other applications as the family's window manager lists them;
    // null for X11's list (XWayland's on Wayland).
    std::unique_ptr<Applications> applications;
    // How the icons are hidden, the windows and do-not-disturb; the
    // streaming application is left to the caller.
    DesktopCapabilities capabilities;
    // Whether the panel is dark, where the family's settings say; nullopt to
    // follow the toolkit's palette.
    std::optional<bool> panelDarkMode;
    // What cannot work here, said to the user once at start.
    std::vector<std::string> notices;
    // What the family's desktop tells of new workspaces and pictures,
    // beyond the screens Qt reports (which every family has).
    std::vector<std::unique_ptr<DesktopChanges>> changes;
    // After a batch of changes to xfconf's settings: the desktop's upkeep
    // (may be empty).
    std::function<void()> afterXfconfChanges;
    // Before the program exits: the desktop's upkeep still due after the
    // last changes (may be empty).
    std::function<void()> beforeExit;
};

// The streaming application, by its desktop entry, and the piece of its name
// that marks its windows.
struct StreamingApp {
    std::string desktopFile;
    std::string nameFragment;
};
StreamingApp obsStudio();

struct DesktopFamilyDescriptor {
    DesktopFamily family;
    // Names in $XDG_CURRENT_DESKTOP that mean this family, in lower case.
    std::vector<std::string_view> sessionNames;
    StreamingApp streamingApp;
    DesktopFamilyServices (*start)(const DesktopContext& context);
};

// Every family, in the order they are tried; the last claims every session.
const std::vector<DesktopFamilyDescriptor>& desktopFamilies();

// $XDG_CURRENT_DESKTOP is a colon-separated list, most specific first
// ("ubuntu:GNOME", "Budgie:GNOME", "X-Cinnamon"); the first name a family
// claims decides, whatever its case. A name that merely contains a known one
// ("XFCE4-fork") is not it.
const DesktopFamilyDescriptor& descriptorFor(std::string_view xdgCurrentDesktop);

// The descriptors of each family, in their own files.
DesktopFamilyDescriptor xfceDesktop();
DesktopFamilyDescriptor gnomeDesktop();
DesktopFamilyDescriptor cinnamonDesktop();
DesktopFamilyDescriptor mateDesktop();
DesktopFamilyDescriptor kdeDesktop();
DesktopFamilyDescriptor otherDesktop();

} // namespace ondrala::linux_desktop
