#include "platform/linux/desktop/gnome/GnomeShellDesktop.h"

#include "platform/linux/desktop/gnome/GnomeExtensionLists.h"
#include "platform/linux/desktop/gnome/GnomeShell.h"
#include "platform/linux/desktop/gnome/GnomeShellWindows.h"

#include <unistd.h>

namespace ondrala::linux_desktop {

namespace {

// How long the shell may take to start an extension it was asked to enable.
constexpr int extensionStartMs = 2000;

// Ondrala's window extension, switched on when it is installed but off.
// Empty when it serves; else what the user is told once.
std::optional<std::string> startWindowsExtension() {
    if (GnomeShellWindows::available())
        return std::nullopt;
    const auto state = GnomeShell::extensionState(windowsExtensionUuid);
    if (state && GnomeShell::enableExtension(windowsExtensionUuid) &&
        GnomeShell::nameAppears(windowsExtensionBusName, extensionStartMs))
        return std::nullopt;
    const std::string hidesOnlyX11 =
        " Until then Ondrala hides only applications that run through X11 (XWayland) when "
        "going live; native Wayland windows stay on screen.";
    if (!state)
        return "GNOME Shell has not loaded Ondrala's extension (windows@ondrala.org): GNOME "
               "loads an extension installed while it runs only at the next login. Log out and "
               "in again once." +
               hidesOnlyX11;
    return "GNOME Shell did not switch on Ondrala's extension (windows@ondrala.org). Turn it on "
           "in Extensions." +
           hidesOnlyX11;
}

} // namespace

DesktopFamilyServices withGnomeShell(DesktopFamilyServices services) {
    if (!GnomeShell::running())
        return services;

    // GNOME Shell draws no icons itself; the desktop-icons extension does,
    // and has no switch that hides the files of ~/Desktop: it is turned off
    // while live, where it is on.
    services.capabilities.icons =
        IconsByWorkedOutSettings{[]() -> Result<std::vector<SettingChange>> {
            if (GnomeShell::extensionState(desktopIconsExtensionUuid) != ExtensionState::Enabled)
                return std::vector<SettingChange>{};
            return extensionOffChanges(desktopIconsExtensionUuid);
        }};

    if (auto notice = startWindowsExtension()) {
        services.notices.push_back(*notice);
        return services; // X11's window list, XWayland's windows only
    }
    const pid_t own = ::getpid();
    auto windows = std::make_shared<GnomeShellWindows>();
    services.applications = std::make_unique<WindowManagerApplications>(windows, own);
    services.capabilities.windows = WindowHiding{
        [windows, own] {
            return hidingChanges(*windows, gnomeShellStore, own, obsStudio().nameFragment);
        },
        [windows, own] { return focusChange(*windows, gnomeShellStore, own); }};
    return services;
}

} // namespace ondrala::linux_desktop
