#include "platform/linux/desktop/xfce/XfdesktopHealth.h"

#include "platform/linux/BusNames.h"
#include "platform/linux/desktop/common/ProcessTools.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>

#include <algorithm>

#include <csignal>
#include <functional>
#include <thread>

namespace ondrala::linux_desktop {

namespace {

const char* const xfdesktopPath = "/usr/bin/xfdesktop";
const QString busName = QStringLiteral("org.xfce.xfdesktop");
constexpr auto pollInterval = std::chrono::milliseconds(20);
// xfdesktop ends ~12 ms after SIGTERM; a short poll keeps a restart short.
constexpr auto endPollInterval = std::chrono::milliseconds(2);
constexpr int iconStyleFiles = 2;
// A new xfdesktop takes its name ~0.2 s after the start, later under load.
constexpr auto nameComesBackWithin = std::chrono::seconds(5);
// Breaks and crashes show within about a second of the change behind them.
constexpr auto watchLength = std::chrono::seconds(3);
// A name lost on purpose (a restart, the user's own) comes back within this.
constexpr int recheckAfterMs = 300;

bool holdsBusName() {
    return linux_platform::busNameHasOwner(QDBusConnection::sessionBus(), busName);
}

// Waits until `done` holds, at most `limit`.
template <typename Condition>
bool waitFor(Condition done, std::chrono::milliseconds limit,
             std::chrono::milliseconds interval = pollInterval) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(interval);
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

// Receives xfconf's change signals for the icon style (QtDBus delivers
// signals to slots only).
class IconStyleListener : public QObject {
    Q_OBJECT
  public:
    explicit IconStyleListener(std::function<void(bool)> changed) : changed_(std::move(changed)) {
        const QString service = QStringLiteral("org.xfce.Xfconf");
        const QString path = QStringLiteral("/org/xfce/Xfconf");
        const QString interface = QStringLiteral("org.xfce.Xfconf");
        // Matched by the bus on channel and property: no other change of
        // any setting wakes us.
        const QStringList match{QStringLiteral("xfce4-desktop"),
                                QStringLiteral("/desktop-icons/style")};
        // QtDBus finds the slot's parameter types by name: unregistered,
        // QDBusVariant is unknown and the connection silently not made.
        qRegisterMetaType<QDBusVariant>();
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.connect(service, path, interface, QStringLiteral("PropertyChanged"), match, QString(),
                    this, SLOT(propertyChanged(QString, QString, QDBusVariant)));
        bus.connect(service, path, interface, QStringLiteral("PropertyRemoved"), match, QString(),
                    this, SLOT(propertyRemoved(QString, QString)));
    }

  public slots:
    void propertyChanged(const QString&, const QString&, const QDBusVariant& value) {
        changed_(value.variant().toInt() == iconStyleFiles);
    }
    // Without the setting xfdesktop shows the file icons.
    void propertyRemoved(const QString&, const QString&) { changed_(true); }

  private:
    std::function<void(bool)> changed_;
};

XfdesktopHealth::XfdesktopHealth(std::string display)
    : display_(std::move(display)), iconStyleListener_(std::make_unique<IconStyleListener>(
                                        [this](bool shown) { iconStyleChanged(shown); })) {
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

Status XfdesktopHealth::replace(bool& started) {
    started = false;
    const std::vector<pid_t> running = processesOnDisplay("xfdesktop", display_);
    if (running.empty() && !seenRunning_)
        return Status::success();
    seenRunning_ = true;
    counted_.reset();
    adoptNextOwner_ = false;
    // xfdesktop quits cleanly on SIGTERM, as it does on `xfdesktop --quit`
    // (which costs a process start), and so does a broken one, which no
    // longer listens on the bus; it is gone ~12 ms later.
    for (pid_t pid : running)
        ::kill(pid, SIGTERM);
    if (!waitFor([&] { return allEnded(running); }, std::chrono::seconds(2), endPollInterval)) {
        for (pid_t pid : running)
            ::kill(pid, SIGKILL);
        waitFor([&] { return allEnded(running); }, std::chrono::seconds(1), endPollInterval);
    }
    // The bus frees the name when it sees the connection close, a moment
    // after the process ends; a new xfdesktop that still found it taken
    // would hand over to the old one and exit.
    waitFor([] { return !holdsBusName(); }, std::chrono::seconds(1), endPollInterval);
    if (Status launched = startDetached(xfdesktopPath, {}); !launched)
        return launched;
    started = true;
    hides_ = 0;
    return Status::success();
}

Status XfdesktopHealth::restart() {
    bool started = false;
    if (Status replaced = replace(started); !replaced || !started)
        return replaced;
    // The name comes back ~0.2 s after the start; the picture follows by
    // itself about a second later.
    if (!waitFor(holdsBusName, nameComesBackWithin))
        return Status::failure("xfdesktop did not come back after a restart");
    counted_ = nameOwner();
    hides_ = 0;
    return Status::success();
}

Status XfdesktopHealth::repairSoon() {
    // A process we started moments ago runs without the name until it has
    // set itself up (~0.2-0.4 s): starting, not broken.
    if (adoptNextOwner_ && std::chrono::steady_clock::now() < adoptUntil_)
        return Status::success();
    if (!isBroken(std::chrono::milliseconds(0)))
        return Status::success();
    bool started = false;
    Status replaced = replace(started);
    // The watch sees the new process take the name and counts its hides.
    if (started) {
        adoptNextOwner_ = true;
        adoptUntil_ = std::chrono::steady_clock::now() + nameComesBackWithin;
        watchAfterChange();
    }
    return replaced;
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
    // Its change signal comes later and must not count twice.
    ++ownHidesUnannounced_;
    watchAfterChange();
}

void XfdesktopHealth::iconStyleChanged(bool fileIconsShown) {
    const bool hid = iconsShownOnBus_ && !fileIconsShown;
    iconsShownOnBus_ = fileIconsShown;
    if (!hid)
        return;
    if (ownHidesUnannounced_ > 0) {
        --ownHidesUnannounced_;
        return;
    }
    // Someone else's hide wears the process down just as ours do.
    const std::optional<pid_t> owner = nameOwner();
    if (owner && owner == counted_)
        ++hides_;
    else
        counted_.reset();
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
                                                     QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered, watcher_.get(),
                     [this] { nameLost(); });
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, watcher_.get(),
                     [this] { nameTaken(); });
}

Status XfdesktopHealth::settleBeforeExit() {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        watchUntil_ - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return Status::success();
    return repairIfBroken(std::min(left, longestExitWait));
}

void XfdesktopHealth::nameTaken() {
    if (!adoptNextOwner_)
        return;
    adoptNextOwner_ = false;
    counted_ = nameOwner();
    hides_ = 0;
}

void XfdesktopHealth::nameLost() {
    // Outside the watch the user may well have ended xfdesktop themselves.
    if (std::chrono::steady_clock::now() > watchUntil_)
        return;
    // A restart (ours or the session's) brings the name back by then; only a
    // name still missing is a break or a crash. On air: the repair must not
    // hold up the event loop while the new process starts.
    QTimer::singleShot(recheckAfterMs, watcher_.get(), [this] { (void)repairSoon(); });
}

} // namespace ondrala::linux_desktop

#include "XfdesktopHealth.moc"
