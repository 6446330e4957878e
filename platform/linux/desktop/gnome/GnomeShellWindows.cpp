/*
 * Lists and changes the session's windows through Ondrala's GNOME Shell extension, using blocking
 * D-Bus calls. list() fetches JSON text, turns each usable entry into a ManagedWindow and sorts
 * the result. change() starts from a fresh list, to know which windows still exist and which can
 * be minimised, and then sends one call per change. Window ids are decimal text on this side and
 * unsigned 64-bit numbers on the bus.
 */
#include "platform/linux/desktop/gnome/GnomeShellWindows.h"

#include "platform/linux/BusNames.h"
#include "platform/linux/desktop/gnome/GnomeShell.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <nlohmann/json.hpp>

#include <map>

namespace ondrala::linux_desktop {

namespace {

// Applies to each call separately, so a change() with several windows can wait this long more than
// once.
constexpr int callTimeoutMs = 2000;
// Meta.WindowType.NORMAL: not a dock, desktop, dialog, menu or the shell's own.
constexpr int normalWindowType = 0;

QDBusMessage shellWindows(const char* method) {
    return QDBusMessage::createMethodCall(
        QString::fromLatin1(windowsExtensionBusName), QStringLiteral("/org/ondrala/ShellWindows"),
        QStringLiteral("org.ondrala.ShellWindows1"), QString::fromLatin1(method));
}

Status notServing() {
    return Status::failure(
        "Ondrala's GNOME Shell extension (windows@ondrala.org) is not running. Turn it on in "
        "Extensions, or log out and in again if it was just installed.");
}

// The window's id as the extension's methods take it; nullopt for a text
// that is not one.
std::optional<qulonglong> idOf(const std::string& text) {
    // Text such as "abc" or "-1" does not convert, and change() then treats the window as gone.
    bool ok = false;
    const qulonglong id = QString::fromStdString(text).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

} // namespace

bool GnomeShellWindows::available() {
    return linux_platform::busNameHasOwner(QDBusConnection::sessionBus(),
                                           QString::fromLatin1(windowsExtensionBusName));
}

Result<std::vector<ManagedWindow>> GnomeShellWindows::list() {
    // Without the shell there is nothing to list, and an empty list counts as success. With the
    // shell running, a missing extension is a failure, so that it is not mistaken for a desktop
    // without windows.
    if (!available())
        return GnomeShell::running() ? Result<std::vector<ManagedWindow>>(notServing())
                                     : std::vector<ManagedWindow>{};
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(shellWindows("List"), QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return Status::failure("GNOME Shell did not list its windows: " +
                               reply.errorMessage().toStdString());
    // Parsing is told not to throw. Malformed text gives a discarded value, which the array check
    // below turns into a failure.
    const nlohmann::json listed = nlohmann::json::parse(
        reply.arguments().constFirst().toString().toStdString(), nullptr, false);
    if (!listed.is_array())
        return Status::failure("GNOME Shell's list of windows is not a list.");
    std::vector<ManagedWindow> windows;
    for (const auto& item : listed) {
        // An entry without an unsigned whole number as its id could not be addressed later, so it
        // is left out and the others are kept.
        if (!item.is_object() || !item.contains("id") || !item["id"].is_number_unsigned())
            continue;
        ManagedWindow window;
        window.id = std::to_string(item["id"].get<std::uint64_t>());
        window.pid = item.value("pid", 0);
        // The type is tested before the text is taken, so a missing or null class becomes an empty
        // string.
        const std::string wmClass = item.value("wm_class", nlohmann::json()).is_string()
                                        ? item["wm_class"].get<std::string>()
                                        : std::string();
        // A Wayland window's class is its app id; an X11 one's its WM_CLASS.
        if (item.value("x11", false)) {
            // The extension sends a single class text, which has to serve as both halves of an X11
            // window's WM_CLASS.
            window.resourceName = wmClass;
            window.resourceClass = wmClass;
        } else {
            window.appId = wmClass;
        }
        // A missing type counts as -1 and so never as a normal window. The flags below likewise
        // default to false.
        window.normal = item.value("type", -1) == normalWindowType;
        window.minimizable = item.value("can_minimize", false);
        window.minimized = item.value("minimized", false);
        window.skipTaskbar = item.value("skip_taskbar", false);
        window.active = item.value("focused", false);
        window.stacking = item.value("stacking", 0);
        windows.push_back(std::move(window));
    }
    // Runs after the loop because it needs the stacking number of each window.
    sortBottomFirst(windows);
    return windows;
}

Result<std::vector<std::optional<std::string>>>
GnomeShellWindows::change(const std::vector<WindowChange>& changes) {
    // Which windows are there, and which may be minimised: the methods
    // answer false alike for a window that is gone and one that refuses.
    Result<std::vector<ManagedWindow>> listed = list();
    // Without a list no change is tried, and the failure stands for the whole call. Later failures
    // concern one change each and go into its own result.
    if (!listed)
        return listed.status();
    // Taken once, before the first change, and not refreshed while the changes are carried out.
    std::map<std::string, bool> minimizable;
    for (const ManagedWindow& window : *listed)
        minimizable[window.id] = window.minimizable;

    // One result per change, in the same order: nullopt when there is nothing to report, else the
    // reason it failed.
    std::vector<std::optional<std::string>> results;
    for (const WindowChange& change : changes) {
        const auto id = idOf(change.id);
        const auto found = minimizable.find(change.id);
        if (!id || found == minimizable.end()) {
            results.push_back(std::nullopt); // gone: nothing to do
            continue;
        }
        const char* method = nullptr;
        if (change.key == minimizedKey) {
            // Tested for both directions, so a window that cannot be minimised is not sent
            // "Unminimize" either.
            if (!found->second) {
                results.push_back("GNOME Shell does not let this window be minimised");
                continue;
            }
            method = change.value ? "Minimize" : "Unminimize";
        } else if (change.key == activeKey) {
            if (!change.value) {
                results.push_back(std::nullopt); // minimising takes the focus
                continue;
            }
            method = "Activate";
        } else {
            results.push_back("no such setting of a window");
            continue;
        }
        QDBusMessage call = shellWindows(method);
        // The methods take the number, not the text: "42" goes out as 42.
        call << *id;
        const QDBusMessage reply =
            QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMs);
        // Only a missing or error reply counts as a failure. The boolean in a proper reply is not
        // looked at, since the list above has already sorted out the windows that refuse.
        if (reply.type() != QDBusMessage::ReplyMessage)
            results.push_back("GNOME Shell did not answer: " + reply.errorMessage().toStdString());
        else
            results.push_back(std::nullopt); // false: closed meanwhile
    }
    return results;
}

} // namespace ondrala::linux_desktop
