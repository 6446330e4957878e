// The ondrala program: the tray item of a live streamer's desktop.
#include "app/AppDelegate.h"
#include "app/JsonPreferenceStore.h"
#include "platform/linux/desktop/LinuxDesktop.h"
#include "platform/linux/obs/ObsWebSocketLink.h"
#include "platform/linux/shell/DBusRemoteControl.h"
#include "platform/linux/shell/MessageBoxAlerts.h"
#include "platform/linux/shell/PanelTheme.h"
#include "platform/linux/shell/QtApplicationControl.h"
#include "platform/linux/shell/QtTimers.h"
#include "platform/linux/shell/StartupChecks.h"
#include "platform/linux/shell/SymbolArtwork.h"
#include "platform/linux/shell/TrayStatusBar.h"
#include "platform/linux/shell/XdgAutostartLoginItem.h"
#include "session/SpawnToolRunner.h"
#include "session/XdgPaths.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <iostream>
#include <memory>

using namespace ondrala;
using namespace ondrala::linux_shell;

namespace {

// How long the launch waits for a panel's tray host before telling the user
// that there is none yet (at login the panel may start after the program).
constexpr std::chrono::seconds trayHostPatience{5};

constexpr int exitNoSession = 2;
constexpr int exitAlreadyRunning = 3;

} // namespace

int main(int argc, char** argv) {
    if (auto problem = displayProblem()) {
        std::cerr << *problem << '\n';
        return exitNoSession;
    }

    // 1. The application object. Its name is the tray item's id.
    QApplication::setApplicationName(QStringLiteral("ondrala"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ondrala"));
    QApplication::setDesktopFileName(QStringLiteral("ondrala"));
    QApplication app(argc, argv);

    if (auto problem = sessionBusProblem()) {
        std::cerr << *problem << '\n';
        return exitNoSession;
    }
    if (!claimSingleInstance()) {
        std::cerr << "ondrala: Ondrala is already running for this user; its item is in the "
                     "panel's status area. This second start does nothing.\n";
        return exitAlreadyRunning;
    }

    // The platform services the delegate is built with; they outlive it.
    const EnvironmentReader env = processEnvironment();
    XdgSupportLocation supportLocation(env);
    std::optional<std::filesystem::path> supportDir;
    if (const auto base = supportLocation.applicationSupportDirectory())
        supportDir = *base / "Ondrala";
    linux_desktop::LinuxDesktop desktop = linux_desktop::makeLinuxDesktop(supportDir);
    JsonPreferenceStore defaults(preferencesFilePath(env));
    ShellSymbolCatalog symbols;
    QtTimers timers;
    MessageBoxAlerts alerts;
    XdgAutostartLoginItem loginItem(autostartEntryPath(), runningProgramPath());
    QtApplicationControl application;
    PosixProcessInfo processInfo;
    SpawnToolRunner tools;
    // OBS's own settings file, where the link reads its port and password.
    linux_obs::ObsWebSocketLink obsLink(
        linux_obs::obsGlobalIniPath(env).value_or(std::filesystem::path()));
    DBusRemoteControl remote(QDBusConnection::sessionBus());
    std::weak_ptr<AppDelegate> menuTarget;
    TrayStatusBar statusBar(panelForeground(desktop.panelDarkMode),
                            [&menuTarget](const MenuItem& item) {
                                if (auto target = menuTarget.lock())
                                    target->perform(item);
                            });

    // 2. The delegate, owned here for the life of the process.
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>(PlatformServices{
        defaults, *desktop.screens, *desktop.pictures, *desktop.settings, *desktop.applications,
        statusBar, symbols, timers, alerts, loginItem, application, processInfo, supportLocation,
        tools, *desktop.awake, obsLink, remote, desktop.toolTable});
    // What an earlier version kept joins the journal once; its file goes only
    // when that worked.
    if (!desktop.legacyRecord.empty() && delegate->journal().adopt(desktop.legacyRecord)) {
        std::error_code ignored;
        std::filesystem::remove(*desktop.legacyRecordFile, ignored);
    }

    // 3. Wiring: menu choices go to the delegate, and the launch message is
    // sent once the event loop runs and a panel can host the item.
    menuTarget = delegate;
    TrayHostWait trayHost(trayHostPatience, [&delegate, &desktop] {
        delegate->applicationDidFinishLaunching();
        for (const std::string& notice : desktop.startupNotices)
            std::cerr << "ondrala: " << notice << '\n';
    });
    QTimer::singleShot(0, &trayHost, [&trayHost] { trayHost.start(); });

    // 4. No window and no taskbar entry: the tray item is the only presence,
    // and closing an alert must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // 5. The event loop, until Quit.
    QApplication::exec();
    return 0;
}
