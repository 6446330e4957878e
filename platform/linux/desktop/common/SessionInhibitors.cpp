#include "platform/linux/desktop/common/SessionInhibitors.h"

#include "platform/linux/BusNames.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <xcb/screensaver.h>

#include <iostream>

namespace ondrala::linux_desktop {

namespace {

constexpr const char* applicationName = "Ondrala";
constexpr const char* xScreenSaverName = "X screen saver";
// A service that has not answered by then is taken for one that holds nothing.
constexpr int answerTimeoutMs = 5000;
// org.gnome.SessionManager's flag for "inhibit the session being marked idle".
constexpr std::uint32_t gnomeInhibitIdle = 8;

struct BusInhibitor {
    const char* service;
    const char* path;
    const char* interface;
    const char* inhibit;
    const char* uninhibit;
    QVariantList (*arguments)(const QString& reason);
};

QVariantList applicationAndReason(const QString& reason) {
    return {QString::fromLatin1(applicationName), reason};
}

QVariantList gnomeArguments(const QString& reason) {
    // No window of its own to name: toplevel XID 0.
    return {QStringLiteral("ondrala"), QVariant::fromValue(std::uint32_t{0}), reason,
            QVariant::fromValue(gnomeInhibitIdle)};
}

const BusInhibitor busInhibitors[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
     "Inhibit", "UnInhibit", applicationAndReason},
    {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
     "org.freedesktop.PowerManagement.Inhibit", "Inhibit", "UnInhibit", applicationAndReason},
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Inhibit",
     "Uninhibit", gnomeArguments},
    // MATE offers no org.freedesktop.ScreenSaver; mate-screensaver has its
    // own, with the same calls, and drops a caller's inhibitors when the
    // caller's connection closes. Where it runs under mate-session it follows
    // the session's idle state too, which the session manager's inhibitor
    // holds; without mate-session, this one is all there is.
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver", "Inhibit",
     "UnInhibit", applicationAndReason},
};

QDBusMessage call(const BusInhibitor& inhibitor, const char* method, const QVariantList& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(inhibitor.service), QString::fromLatin1(inhibitor.path),
        QString::fromLatin1(inhibitor.interface), QString::fromLatin1(method));
    message.setArguments(args);
    return message;
}

} // namespace

SessionInhibitors::SessionInhibitors(std::shared_ptr<X11Connection> x, QDBusConnection bus)
    : x_(std::move(x)), bus_(std::move(bus)) {}

SessionInhibitors::~SessionInhibitors() {
    release();
}

void SessionInhibitors::hold(const std::string& reason, std::function<void()> changed) {
    release();
    changed_ = std::move(changed);
    const std::uint64_t generation = ++generation_;
    const QString why = QString::fromStdString(reason);

    xSuspended_ = suspendXScreenSaver(true);

    for (std::size_t row = 0; row < std::size(busInhibitors); ++row) {
        const BusInhibitor& inhibitor = busInhibitors[row];
        // Asking the bus first keeps a service from being started for this
        // (an activatable one that is not running holds nothing anyway).
        if (!linux_platform::busNameHasOwner(bus_, QString::fromLatin1(inhibitor.service)))
            continue;
        taken_.push_back({row, std::nullopt});
        auto* watcher = new QDBusPendingCallWatcher(
            bus_.asyncCall(call(inhibitor, inhibitor.inhibit, inhibitor.arguments(why)),
                           answerTimeoutMs),
            this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, row, generation](QDBusPendingCallWatcher* answered) {
                    answered->deleteLater();
                    const QDBusPendingReply<std::uint32_t> reply = *answered;
                    const bool current = generation == generation_;
                    if (reply.isError()) {
                        std::cerr << "ondrala: " << busInhibitors[row].service
                                  << " did not keep the screen on: "
                                  << reply.error().message().toStdString() << '\n';
                    } else if (!current) {
                        // Released before the service answered.
                        return giveBack(row, reply.value());
                    }
                    if (!current)
                        return;
                    for (auto it = taken_.begin(); it != taken_.end(); ++it) {
                        if (it->inhibitor != row)
                            continue;
                        if (reply.isError())
                            taken_.erase(it);
                        else
                            it->cookie = reply.value();
                        break;
                    }
                    if (reply.isError() && changed_)
                        changed_();
                });
    }
}

void SessionInhibitors::release() {
    ++generation_; // answers still to come are given back as they arrive
    for (const Taken& taken : taken_) {
        if (taken.cookie)
            giveBack(taken.inhibitor, *taken.cookie);
    }
    taken_.clear();
    if (xSuspended_)
        suspendXScreenSaver(false);
    xSuspended_ = false;
    changed_ = nullptr;
}

std::vector<std::string> SessionInhibitors::held() const {
    std::vector<std::string> names;
    for (const Taken& taken : taken_)
        names.emplace_back(busInhibitors[taken.inhibitor].service);
    if (xSuspended_)
        names.emplace_back(xScreenSaverName);
    return names;
}

void SessionInhibitors::giveBack(std::size_t row, std::uint32_t cookie) {
    // Not waited for: a service that is gone or hangs has dropped it, or
    // will when this connection closes.
    const BusInhibitor& inhibitor = busInhibitors[row];
    bus_.send(call(inhibitor, inhibitor.uninhibit, {QVariant::fromValue(cookie)}));
}

bool SessionInhibitors::suspendXScreenSaver(bool suspend) {
    if (!x_)
        return false;
    xcb_connection_t* connection = x_->connection();
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (extension == nullptr || !extension->present)
        return false;
    // Suspend needs version 1.1 of the extension.
    xcb_screensaver_query_version_reply_t* version = xcb_screensaver_query_version_reply(
        connection, xcb_screensaver_query_version(connection, 1, 1), nullptr);
    const bool recent = version != nullptr &&
                        (version->server_major_version > 1 || (version->server_major_version == 1 &&
                                                               version->server_minor_version >= 1));
    free(version);
    if (!recent)
        return false;
    xcb_screensaver_suspend(connection, suspend ? 1 : 0);
    xcb_flush(connection);
    return true;
}

} // namespace ondrala::linux_desktop
