#include "platform/linux/desktop/XfdesktopHealth.h"

#include "platform/linux/desktop/ProcessTools.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <csignal>
#include <thread>

namespace ondrala::linux_desktop {

namespace {

const char* const xfdesktopPath = "/usr/bin/xfdesktop";
const QString busName = QStringLiteral("org.xfce.xfdesktop");
constexpr auto pollInterval = std::chrono::milliseconds(20);
// Breaks and crashes show within about a second of the change behind them.
constexpr auto watchLength = std::chrono::seconds(3);
// A name lost on purpose (a restart, the user's own) comes back within this.
constexpr int recheckAfterMs = 300;

bool holdsBusName() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus != nullptr && bus->isServiceRegistered(busName).value();
}

// Waits until `done` holds, at most `limit`.
template <typename Condition> bool waitFor(Condition done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
    return true;
}

bool allEnded(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) {
        if (isRunning(pid))
            return false;
    }
    return true;
}

} // namespace

XfdesktopHealth::XfdesktopHealth(std::string display) : display_(std::move(display)) {
    anyRunning();
}

XfdesktopHealth::~XfdesktopHealth() = default;

bool XfdesktopHealth::anyRunning() const {
    const bool running = !processesOnDisplay("xfdesktop", display_).empty();
    seenRunning_ = seenRunning_ || running;
    return running;
}

std::optional<pid_t> XfdesktopHealth::nameOwner() const {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (bus == nullptr)
        return std::nullopt;
    const QDBusReply<uint> pid = bus->servicePid(busName);
    if (!pid.isValid())
        return std::nullopt;
    return static_cast<pid_t>(pid.value());
}

bool XfdesktopHealth::isBroken(std::chrono::milliseconds settle) const {
    // The common case first: a healthy xfdesktop holds its name.
    if (settle.count() == 0 && holdsBusName()) {
        seenRunning_ = true;
        return false;
    }
    if (!anyRunning())
        return seenRunning_;
    // Broken means running without the name; polling returns as soon as the
    // name is seen missing.
    const bool lostName = waitFor([] { return !holdsBusName(); }, settle);
    return lostName && !processesOnDisplay("xfdesktop", display_).empty();
}

Status XfdesktopHealth::restart() {
    const std::vector<pid_t> running = processesOnDisplay("xfdesktop", display_);
    if (running.empty() && !seenRunning_)
        return Status::success();
    seenRunning_ = true;
    counted_.reset();
    if (holdsBusName())
        (void)runAndWait(xfdesktopPath, {"--quit"}, std::chrono::seconds(3));
    if (!waitFor([&] { return allEnded(running); }, std::chrono::seconds(2))) {
        for (pid_t pid : running)
            ::kill(pid, SIGTERM);
        if (!waitFor([&] { return allEnded(running); }, std::chrono::seconds(2))) {
            for (pid_t pid : running)
                ::kill(pid, SIGKILL);
            waitFor([&] { return allEnded(running); }, std::chrono::seconds(1));
        }
    }
    if (Status started = startDetached(xfdesktopPath, {}); !started)
        return started;
    // The name comes back ~0.2 s after the start; the picture follows by
    // itself about a second later.
    if (!waitFor(holdsBusName, std::chrono::seconds(5)))
        return Status::failure("xfdesktop did not come back after a restart");
    counted_ = nameOwner();
    hides_ = 0;
    return Status::success();
}

Status XfdesktopHealth::repairIfBroken(std::chrono::milliseconds settle) {
    if (!isBroken(settle))
        return Status::success();
    return restart();
}

void XfdesktopHealth::iconsHidden() {
    const std::optional<pid_t> owner = nameOwner();
    if (owner && owner == counted_)
        ++hides_;
    else
        counted_.reset(); // someone else's process: its history is unknown
    watchAfterChange();
}

Status XfdesktopHealth::iconsShown() {
    Status result = Status::success();
    const std::optional<pid_t> owner = nameOwner();
    if (!owner || owner != counted_ || hides_ >= safeHidesPerProcess)
        result = restart(); // does nothing where xfdesktop never ran
    else
        result = repairIfBroken(std::chrono::milliseconds(0));
    watchAfterChange();
    return result;
}

void XfdesktopHealth::watchAfterChange() {
    watchUntil_ = std::chrono::steady_clock::now() + watchLength;
    if (watcher_)
        return;
    watcher_ = std::make_unique<QDBusServiceWatcher>(busName, QDBusConnection::sessionBus(),
                                                     QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered, watcher_.get(),
                     [this] { nameLost(); });
}

void XfdesktopHealth::nameLost() {
    // Outside the watch the user may well have ended xfdesktop themselves.
    if (std::chrono::steady_clock::now() > watchUntil_)
        return;
    // A restart (ours or the session's) brings the name back by then; only a
    // name still missing is a break or a crash.
    QTimer::singleShot(recheckAfterMs, watcher_.get(),
                       [this] { (void)repairIfBroken(std::chrono::milliseconds(0)); });
}

} // namespace ondrala::linux_desktop
