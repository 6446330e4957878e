#include "platform/linux/desktop/XfdesktopHealth.h"

#include "platform/linux/desktop/ProcessTools.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <csignal>
#include <thread>

namespace ondrala::linux_desktop {

namespace {

const char* const xfdesktopPath = "/usr/bin/xfdesktop";
const QString busName = QStringLiteral("org.xfce.xfdesktop");
constexpr auto pollInterval = std::chrono::milliseconds(20);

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

bool XfdesktopHealth::anyRunning() const {
    const bool running = !processesOnDisplay("xfdesktop", display_).empty();
    seenRunning_ = seenRunning_ || running;
    return running;
}

bool XfdesktopHealth::isBroken(std::chrono::milliseconds settle) const {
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
    return Status::success();
}

Status XfdesktopHealth::repairIfBroken(std::chrono::milliseconds settle) {
    if (!isBroken(settle))
        return Status::success();
    return restart();
}

} // namespace ondrala::linux_desktop
