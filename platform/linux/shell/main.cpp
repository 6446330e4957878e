// The ondrala program: the tray item of a live streamer's desktop.
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/JsonPreferenceStore.h"
#include "platform/linux/desktop/common/LinuxDesktop.h"
#include "platform/linux/obs/ObsSettingsFiles.h"
#include "platform/linux/obs/ObsWebSocketLink.h"
#include "platform/linux/shell/CommandLineClient.h"
#include "platform/linux/shell/DBusRemoteControl.h"
#include "platform/linux/shell/MessageBoxAlerts.h"
#include "platform/linux/shell/PanelTheme.h"
#include "platform/linux/shell/QtApplicationControl.h"
#include "platform/linux/shell/QtTimers.h"
#include "platform/linux/shell/StartupChecks.h"
#include "platform/linux/shell/StartupNotices.h"
#include "platform/linux/shell/SymbolArtwork.h"
#include "platform/linux/shell/TrayStatusBar.h"
#include "platform/linux/shell/XdgAutostartLoginItem.h"
#include "session/SpawnToolRunner.h"
#include "session/SupportDirectory.h"
#include "session/XdgPaths.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

using namespace ondrala;
using namespace ondrala::linux_shell;

namespace {

// How long the launch waits for a panel's tray host before telling the user
// that there is none yet (at login the panel may start after the program).
constexpr std::chrono::seconds trayHostPatience{5};

constexpr int exitAlreadyRunning = 3;

// The platform services the delegate is built with, but its status bar and
// its alerts: the same for the status-area program and for the command
// line's End Live, which differ only in those two. They outlive the delegate.
// A QGuiApplication must exist.
struct ProgramParts {
    ProgramParts()
        : supportLocation(env),
          desktop(linux_desktop::makeLinuxDesktop(programSupportDirectory(supportLocation))),
          defaults(preferencesFilePath(env)), loginItem(autostartEntryPath(), runningProgramPath()),
          // OBS's own settings folders, where the link reads its port and password.
          obsLink(linux_obs::obsSettingsDirectories(env)), remote(QDBusConnection::sessionBus()) {}

    std::shared_ptr<AppDelegate> makeDelegate(StatusBar& statusBar, Alerts& alerts) {
        auto delegate = std::make_shared<AppDelegate>(
            PlatformServices{defaults, *desktop.screens, *desktop.pictures, *desktop.settings,
                             *desktop.applications, statusBar, symbols, timers, alerts, loginItem,
                             application, processInfo, supportLocation, tools, *desktop.awake,
                             obsLink, remote, *desktop.changes, desktop.capabilities});
        // What an earlier version kept joins the journal once; its file goes
        // only when that worked.
        if (!desktop.legacyRecord.empty() && delegate->journal().adopt(desktop.legacyRecord)) {
            std::error_code ignored;
            std::filesystem::remove(*desktop.legacyRecordFile, ignored);
        }
        return delegate;
    }

    const EnvironmentReader env = processEnvironment();
    XdgSupportLocation supportLocation;
    linux_desktop::LinuxDesktop desktop;
    JsonPreferenceStore defaults;
    ShellSymbolCatalog symbols;
    QtTimers timers;
    XdgAutostartLoginItem loginItem;
    QtApplicationControl application;
    PosixProcessInfo processInfo;
    SpawnToolRunner tools;
    linux_obs::ObsWebSocketLink obsLink;
    DBusRemoteControl remote;
};

// `ondrala end-live` with no program running: the desktop put back from the
// journal by the program's own End Live, or what a crash left of a session
// that had already lost its state file.
std::optional<Status> endLiveWithoutProgram(StatusBar& statusBar, Alerts& alerts) {
    ProgramParts parts;
    std::shared_ptr<AppDelegate> delegate = parts.makeDelegate(statusBar, alerts);
    if (delegate->isLive())
        return delegate->requestEndLive();
    if (!delegate->journal().holdsAny())
        return std::nullopt;
    if (Status restored = delegate->journal().restore(); !restored)
        return Status::failure("Couldn't end live: " + restored.description());
    return Status::success();
}

} // namespace

int main(int argc, char** argv) {
    // A verb acts and exits; Qt never sees its words.
    const auto parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* wrong = std::get_if<UsageError>(&parsed)) {
        std::cerr << usageErrorText(*wrong);
        return exit_status::usage;
    }
    if (const Command command = std::get<Command>(parsed); command.verb != Verb::RunProgram)
        return runCommandLine(command, argv[0], endLiveWithoutProgram);

    if (auto problem = displayProblem()) {
        std::cerr << *problem << '\n';
        return exit_status::noSession;
    }

    // 1. The application object. Its name is the tray item's id.
    QApplication::setApplicationName(QStringLiteral("ondrala"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ondrala"));
    QApplication::setDesktopFileName(QStringLiteral("ondrala"));
    QApplication app(argc, argv);

    if (auto problem = sessionBusProblem()) {
        std::cerr << *problem << '\n';
        return exit_status::noSession;
    }
    if (!claimSingleInstance()) {
        std::cerr << "ondrala: Ondrala is already running for this user; its item is in the "
                     "panel's status area. This second start does nothing.\n";
        return exitAlreadyRunning;
    }

    // The platform services the delegate is built with; they outlive it.
    ProgramParts parts;
    MessageBoxAlerts alerts;
    std::weak_ptr<AppDelegate> menuTarget;
    TrayStatusBar statusBar(panelForeground(parts.desktop.panelDarkMode),
                            [&menuTarget](const MenuItem& item) {
                                if (auto target = menuTarget.lock())
                                    target->perform(item);
                            });

    // 2. The delegate, owned here for the life of the process.
    std::shared_ptr<AppDelegate> delegate = parts.makeDelegate(statusBar, alerts);
    linux_desktop::LinuxDesktop& desktop = parts.desktop;

    // 3. Wiring: menu choices go to the delegate; once the event loop runs,
    // the launch message is sent when a panel can host the item (at once
    // where a panel is up, so the item is on the bus first), and other
    // programs' commands are served in the same turn, before any of them can
    // be read (the command line and the dock's actions work with no tray host).
    menuTarget = delegate;
    TrayHostWait trayHost(trayHostPatience,
                          [&delegate] { delegate->applicationDidFinishLaunching(); });
    QTimer::singleShot(0, &trayHost, [&delegate, &desktop, &trayHost] {
        trayHost.start();
        delegate->serveOtherPrograms();
        // Told at start, also to a user whose item never comes: on standard
        // error every time, in a window the first time.
        for (const std::string& notice : desktop.startupNotices)
            std::cerr << "ondrala: " << notice << '\n';
        const auto supportDirectory = programSupportDirectory(XdgSupportLocation());
        showNotices(untoldNotices(desktop.startupNotices,
                                  supportDirectory
                                      ? std::optional(*supportDirectory / "told-notices.json")
                                      : std::nullopt));
    });

    // 4. No window and no taskbar entry: the tray item is the only presence,
    // and closing an alert must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // 5. The event loop, until Quit.
    QApplication::exec();
    // The item goes from the panel at once; the desktop may still need a
    // moment after the last changes (End Live just before Quit).
    delegate.reset();
    if (desktop.beforeExit)
        desktop.beforeExit();
    return 0;
}
