/*
 * Builds the one LinuxDesktop value the program runs on. makeLinuxDesktop gathers the session's
 * facts into a context, lets the descriptor picked by XDG_CURRENT_DESKTOP start its services, then
 * moves those services into the result beside the parts made the same way on every desktop. The
 * settings stores are registered whatever the family. The application list comes from the family
 * if it brought one, from X11 if there is a connection, and is otherwise empty.
 */
#include "platform/linux/desktop/common/LinuxDesktop.h"

#include "platform/linux/desktop/common/CombinedDesktopChanges.h"
#include "platform/linux/desktop/common/DesktopEntries.h"
#include "platform/linux/desktop/common/LegacyRestoreRecord.h"
#include "platform/linux/desktop/common/LinuxSettings.h"
#include "platform/linux/desktop/common/QtScreenChanges.h"
#include "platform/linux/desktop/common/QtScreens.h"
#include "platform/linux/desktop/common/SessionInhibitors.h"
#include "platform/linux/desktop/gnome/GSettingsSettings.h"
#include "platform/linux/desktop/gnome/GnomeShellWindows.h"
#include "platform/linux/desktop/kde/KWinWindows.h"
#include "platform/linux/desktop/kde/PlasmaSettings.h"
#include "platform/linux/desktop/x11/X11Applications.h"
#include "platform/linux/desktop/xfce/XfconfSettings.h"

#include <QGuiApplication>

#include <cstdlib>

namespace ondrala::linux_desktop {

namespace {

// Gives callers an empty list where no window list can be had, so that `applications` is set on
// every path and needs no null check.
class NoApplications : public Applications {
  public:
    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override {
        return {};
    }
};

// An unset variable reads like an empty one. The test is needed because a std::string must not be
// built from a null pointer.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

ToolCommand openStreamingAppCommand(const StreamingApp& app,
                                    const std::vector<std::filesystem::path>& applicationDirs) {
    // `gio launch` returns at once; the application it starts keeps gio's
    // standard streams, which must not be the program's: OBS would write its
    // whole log into the program's output.
    const auto entry = findDesktopFile(applicationDirs, app.desktopFile);
    return {"/usr/bin/gio",
            {"launch", entry ? entry->string() : app.desktopFile},
            ToolOutput::Discarded};
}

LinuxDesktop makeLinuxDesktop(const std::optional<std::filesystem::path>& supportDir) {
    // The X connection and the KWin scripts object are made once here and shared: the family gets
    // them through the context, and the inhibitors, the KWin store and the X11 window list below
    // use the same ones.
    const DesktopContext context{supportDir, X11Connection::open(), environment("DISPLAY"),
                                 environment("XDG_CURRENT_DESKTOP"),
                                 std::make_shared<KWinScripts>()};
    const DesktopFamilyDescriptor& descriptor = descriptorFor(context.currentDesktop);
    DesktopFamilyServices services = descriptor.start(context);

    LinuxDesktop desktop;
    desktop.family = descriptor.family;
    desktop.screens = std::make_unique<QtScreens>();
    std::vector<std::unique_ptr<DesktopChanges>> changes;
    // The screen watcher needs no particular desktop, so it is added here; the family adds its own
    // watchers after it.
    changes.push_back(std::make_unique<QtScreenChanges>());
    for (auto& familys : services.changes)
        changes.push_back(std::move(familys));
    desktop.changes = std::make_unique<CombinedDesktopChanges>(std::move(changes));
    desktop.pictures = std::move(services.pictures);
    desktop.capabilities = std::move(services.capabilities);
    // Must follow the move of `services.capabilities` above, which replaces the whole struct and
    // would wipe a streamingApp set earlier.
    desktop.capabilities.streamingApp = {
        openStreamingAppCommand(descriptor.streamingApp, applicationDirectories()),
        descriptor.streamingApp.nameFragment};
    desktop.panelDarkMode = services.panelDarkMode;
    desktop.beforeExit = std::move(services.beforeExit);
    desktop.awake = std::make_unique<SessionInhibitors>(context.x, QDBusConnection::sessionBus());
    auto settings = std::make_unique<LinuxSettings>();
    // The names given to add() are the store part of an address and are matched exactly. The
    // legacy record's "xfconf:" and "gsettings:" keys depend on these two, so renaming one would
    // strand settings already recorded.
    settings->add("xfconf", std::make_unique<XfconfSettings>(services.afterXfconfChanges));
    settings->add("gsettings", std::make_unique<GSettingsSettings>());
    settings->add(plasmaStore, std::make_unique<PlasmaSettings>());
    // Always there: a journal of windows hidden in a Plasma session is put
    // back whatever the session the program starts in next.
    settings->add(kwinStore, std::make_unique<WindowSettings>(
                                 std::make_shared<KWinWindows>(context.kwin), kwinStore));
    settings->add(gnomeShellStore, std::make_unique<WindowSettings>(
                                       std::make_shared<GnomeShellWindows>(), gnomeShellStore));
    desktop.settings = std::move(settings);
    // With no data directory both legacy fields keep their defaults, an empty list and nullopt.
    if (supportDir) {
        desktop.legacyRecordFile = *supportDir / "desktop-restore.json";
        desktop.legacyRecord = readLegacyRestoreRecord(*desktop.legacyRecordFile);
    }
    // Has to come before the window list is chosen: the branches below append their notices, and a
    // later assignment would drop them.
    desktop.startupNotices = std::move(services.notices);

    // Qt's platform name alone is not enough: a program running through XWayland reports "xcb" in
    // a Wayland session, and the session type catches that. The prefix test also takes names such
    // as "wayland-egl".
    const bool wayland = QGuiApplication::platformName().startsWith(QStringLiteral("wayland")) ||
                         environment("XDG_SESSION_TYPE") == "wayland";
    // The family's own list wins even when an X connection exists, since X11 would show just the
    // windows that run through it.
    if (services.applications) {
        desktop.applications = std::move(services.applications);
    } else if (context.x) {
        desktop.applications = std::make_unique<X11Applications>(context.x);
        if (wayland)
            desktop.startupNotices.push_back(
                "On Wayland Ondrala can hide only applications that run through X11 "
                "(XWayland); others stay visible when going live.");
    } else {
        desktop.applications = std::make_unique<NoApplications>();
        desktop.startupNotices.push_back(
            "On Wayland without X11 Ondrala can't hide other applications or bring OBS "
            "Studio forward when going live; the desktop picture and icons still change.");
    }
    return desktop;
}

} // namespace ondrala::linux_desktop
