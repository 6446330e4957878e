#include "platform/linux/shell/CommandLineClient.h"

#include "app/JsonPreferenceStore.h"
#include "app/LiveStatusReport.h"
#include "platform/linux/BusNames.h"
#include "platform/linux/shell/DBusRemoteControl.h"
#include "platform/linux/shell/StartupChecks.h"
#include "session/SupportDirectory.h"
#include "session/XdgPaths.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QVariantMap>

#include <iostream>
#include <memory>

namespace ondrala::linux_shell {

namespace {

// End Live may wait on a settings service that is slow to answer; the
// program gives up on one itself, so this only guards against a hung one.
constexpr int methodTimeoutMs = 60'000;

constexpr const char* notRunningAdvice =
    "ondrala: Ondrala is not running. Start it first, from the applications menu or with "
    "'ondrala &' in a terminal of the desktop session, then try again.";
constexpr const char* noBus =
    "ondrala: no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is unset or unreachable), so "
    "Ondrala cannot be reached. Run the command inside the desktop session.";

// Where a command-line restore has no panel: the delegate asks for no item.
class NoStatusItem : public StatusItem {
  public:
    StatusButton* button() override { return nullptr; }
    void setMenu(const Menu&) override {}
};

class NoTrayStatusBar : public StatusBar {
  public:
    std::unique_ptr<StatusItem> statusItemWithLength(double) override {
        return std::make_unique<NoStatusItem>();
    }
};

class StandardErrorAlerts : public Alerts {
  public:
    void runModal(const std::string& title, const std::string& text) override {
        std::cerr << "ondrala: " << title << ": " << text << std::endl;
    }
};

QDBusConnection bus() {
    return QDBusConnection::sessionBus();
}

bool programRunning() {
    return linux_platform::busNameHasOwner(bus(), QString::fromLatin1(instanceBusName));
}

LiveStatusReport statusFromFiles() {
    const JsonPreferenceStore preferences(preferencesFilePath(processEnvironment()));
    return readLiveStatus(programSupportDirectory(XdgSupportLocation()), preferences);
}

// The program's own properties; nullopt when it does not answer (it may be
// starting, still without its object on the bus).
std::optional<QVariantMap> programProperties() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(instanceBusName), QString::fromLatin1(remoteObjectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QString::fromLatin1(remoteInterface);
    const QDBusMessage reply = bus().call(call, QDBus::Block, methodTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

int status(bool json) {
    LiveStatusReport report = statusFromFiles();
    if (bus().isConnected() && programRunning()) {
        report.running = true;
        // The program's word on what it shows; the files add since when and
        // on which screens.
        if (const auto properties = programProperties()) {
            report.live = properties->value(QStringLiteral("Live"), report.live).toBool();
            report.backdrop =
                properties->value(QStringLiteral("Backdrop")).toString().toStdString();
            report.followOBS =
                properties->value(QStringLiteral("FollowOBS")).toString().toStdString();
            if (!report.live) {
                report.since.reset();
                report.screens.clear();
            }
        }
    }
    std::cout << (json ? liveStatusJson(report) : liveStatusText(report)) << std::endl;
    return exit_status::done;
}

const char* methodOf(Verb verb) {
    switch (verb) {
    case Verb::GoLive:
        return "GoLive";
    case Verb::EndLive:
        return "EndLive";
    default:
        return "Toggle";
    }
}

// The verb carried out by the running program.
int callProgram(Verb verb) {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(instanceBusName), QString::fromLatin1(remoteObjectPath),
        QString::fromLatin1(remoteInterface), QString::fromLatin1(methodOf(verb)));
    const QDBusMessage reply = bus().call(call, QDBus::Block, methodTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString name = reply.errorName();
        if (name == QString::fromLatin1(remoteFailedError))
            std::cerr << "ondrala: " << reply.errorMessage().toStdString() << std::endl;
        else if (name == QStringLiteral("org.freedesktop.DBus.Error.UnknownObject") ||
                 name == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod") ||
                 name == QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"))
            std::cerr << "ondrala: Ondrala is still starting; try again in a moment." << std::endl;
        else
            std::cerr << "ondrala: Ondrala did not answer: " << reply.errorMessage().toStdString()
                      << std::endl;
        return exit_status::failed;
    }
    const auto properties = programProperties();
    const bool live = properties && properties->value(QStringLiteral("Live")).toBool();
    std::cout << (live ? "Ondrala is live." : "Ondrala is off; the desktop is back.") << std::endl;
    return exit_status::done;
}

// End Live with no program running: from the journal, in this process.
int endLiveHere(bool haveDisplay, const EndLiveHere& restore) {
    if (!statusFromFiles().live) {
        std::cout << "Ondrala is not live." << std::endl;
        return exit_status::done;
    }
    if (!haveDisplay) {
        std::cerr << displayProblem().value_or("ondrala: no graphical session.") << '\n'
                  << "ondrala: Ondrala is not running, and putting the desktop back without it "
                     "needs the desktop session."
                  << std::endl;
        return exit_status::noSession;
    }
    // Held for the whole restore: the status-area program must not start
    // and change the desktop meanwhile. Someone holding it already is the
    // program, just started: it ends live itself.
    if (!claimSingleInstance())
        return callProgram(Verb::EndLive);
    NoTrayStatusBar statusBar;
    StandardErrorAlerts alerts;
    const std::optional<Status> ended = restore(statusBar, alerts);
    if (!ended) {
        std::cout << "Ondrala is not live." << std::endl;
        return exit_status::done;
    }
    if (!*ended) {
        std::cerr << "ondrala: " << ended->description() << std::endl;
        return exit_status::failed;
    }
    std::cout << "Ondrala is off; the desktop is back." << std::endl;
    return exit_status::done;
}

} // namespace

int runCommandLine(const Command& command, char* programName, const EndLiveHere& restore) {
    switch (command.verb) {
    case Verb::Help:
        std::cout << helpText();
        return exit_status::done;
    case Verb::Version:
        std::cout << versionText();
        return exit_status::done;
    case Verb::RunProgram:
        return exit_status::usage; // the caller's to run
    default:
        break;
    }

    // Qt sees none of the verb's words.
    int argc = 1;
    char* argv[] = {programName, nullptr};
    QCoreApplication::setApplicationName(QStringLiteral("ondrala"));
    // Putting the desktop back here needs its pictures and windows, so a
    // display; everything else works without one.
    const bool haveDisplay = command.verb == Verb::EndLive && !displayProblem();
    std::unique_ptr<QCoreApplication> app = haveDisplay
                                                ? std::make_unique<QGuiApplication>(argc, argv)
                                                : std::make_unique<QCoreApplication>(argc, argv);

    if (command.verb == Verb::Status)
        return status(command.json);
    if (!bus().isConnected()) {
        std::cerr << noBus << std::endl;
        return exit_status::noSession;
    }
    if (programRunning())
        return callProgram(command.verb);
    if (command.verb == Verb::EndLive)
        return endLiveHere(haveDisplay, restore);
    std::cerr << notRunningAdvice << std::endl;
    return exit_status::notRunning;
}

} // namespace ondrala::linux_shell
