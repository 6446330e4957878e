#pragma once
// KWin's scripting over D-Bus (org.kde.KWin /Scripting): the one way to reach
// every window on Plasma, native Wayland ones included, and the same on X11.
//
// KWin takes a script only as a file and answers nothing about what it did,
// so each run writes the generated script, its data embedded as JSON, to a
// private file, loads it under a name of its own, starts it and unloads it. The
// script answers by calling back this process's own bus connection
// (callDBus) with the run's token; an answer from anyone but KWin, or with
// another token, is ignored. A script whose answer does not come in time (two
// seconds: a KWin drawing without a GPU on a loaded two-core machine has
// missed one second) is run once more; a second silence is a failure (a
// script error shows only in KWin's own log, and so does a script that never
// answers). A loaded script is started through Scripting itself, the same
// in KWin 5 and 6 (KWinScripts.cpp says why not through its own object).
//
// The answers arrive on a connection and a thread of their own: the main thread waits for
// them without running its event loop, so no menu command or timer runs in
// the middle of another.
#include "platform/Result.h"

#include <QDBusConnection>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ondrala::linux_desktop {

class KWinScriptAnswers;

class KWinScripts {
  public:
    explicit KWinScripts(std::chrono::milliseconds answerTimeout = std::chrono::seconds(2));
    ~KWinScripts();
    KWinScripts(const KWinScripts&) = delete;
    KWinScripts& operator=(const KWinScripts&) = delete;

    // Runs `body`, the body of a JavaScript function that receives `data` as
    // the global `input` and returns the answer (anything JSON can hold). The
    // helpers `ondralaWindows()` (every managed window) and
    // `ondralaActivate(window)` are defined for it, for KWin 5 and 6 alike.
    // A failure: KWin absent, the script refused, an exception it threw (its
    // text), or no answer in time.
    Result<nlohmann::json> run(const std::string& body, const nlohmann::json& data = {});
    // Whether KWin is on the session bus.
    bool kwinRunning();

    // As run, but the script stays loaded under `name` (for the signal
    // handlers it connects) until `unload(name)`, or until KWin ends. A
    // script left loaded by a crash of ours is replaced.
    Result<nlohmann::json> load(const std::string& name, const std::string& body,
                                const nlohmann::json& data = {});
    void unload(const std::string& name);

  private:
    Status start();
    // The program's own session-bus connection for KWin: the shared one
    // delivers nothing until the main thread's event loop has run once, and
    // the command line asks KWin before it ever runs.
    QDBusConnection& bus();
    Result<nlohmann::json> runNamed(const QString& name, bool keep, const std::string& body,
                                    const nlohmann::json& data);
    Result<nlohmann::json> runOnce(const QString& name, bool keep, const std::string& body,
                                   const nlohmann::json& data, bool& timedOut);
    std::optional<QDBusConnection> bus_;
    QString busName_;
    std::chrono::milliseconds answerTimeout_;
    std::unique_ptr<KWinScriptAnswers> answers_;
};

// The full text of a script run: `body` wrapped so that its answer, or the
// exception it threw, is sent to `service` with `token`.
std::string kwinScriptText(const std::string& body, const nlohmann::json& data,
                           const std::string& service, const std::string& token);

} // namespace ondrala::linux_desktop
