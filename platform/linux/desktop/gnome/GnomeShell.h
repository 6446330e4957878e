#pragma once
// GNOME Shell over the session bus: whether it runs, and its extensions
// (org.gnome.Shell.Extensions). Every call has a short timeout: a shell that
// hangs never holds the program up for long. The asynchronous calls are for
// the event loop's side (the tray's advice), the blocking ones for Go Live's.
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace ondrala::linux_desktop {

// GNOME Shell's own extension state numbers (ExtensionState in the shell).
enum class ExtensionState { Enabled = 1, Disabled = 2, Error = 3, OutOfDate = 4, Initialized = 6 };

class GnomeShell {
  public:
    // Whether GNOME Shell owns org.gnome.Shell on the session bus.
    static bool running();
    // The extension's state; nullopt when the shell does not know it (not
    // installed, or installed after the shell started) or does not answer.
    static std::optional<ExtensionState> extensionState(const std::string& uuid);
    // Asks the shell to enable the extension; false when it refuses (an
    // extension installed while the shell runs is loaded only at the next
    // login).
    static bool enableExtension(const std::string& uuid);
    // Whether `name` has an owner on the session bus now, waiting up to
    // `waitMs` for it to appear.
    static bool nameAppears(const std::string& name, int waitMs);

    // The same questions without waiting: `done` gets the answer once the
    // shell gives it or `timeout` has passed, and is never called once
    // `context` is gone.
    //
    // GetExtensionInfo's answer: an empty map for an extension the shell does
    // not know, nullopt when it did not answer.
    static void askExtensionInfo(const std::string& uuid, std::chrono::milliseconds timeout,
                                 QObject* context,
                                 std::function<void(std::optional<QVariantMap>)> done);
    // Whether the shell enabled the extension (false too when it did not
    // answer).
    static void askToEnableExtension(const std::string& uuid, std::chrono::milliseconds timeout,
                                     QObject* context, std::function<void(bool)> done);
};

// The state in an answer of GetExtensionInfo; nullopt when it has none (an
// extension the shell does not know).
std::optional<ExtensionState> extensionStateIn(const QVariantMap& info);

} // namespace ondrala::linux_desktop
