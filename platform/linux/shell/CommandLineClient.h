#pragma once
// `ondrala VERB` on Linux: the verb goes to the running program over the
// session bus (org.ondrala.Ondrala1). Without a running program, `status`
// answers from the files and `end-live` puts the desktop back itself, from
// the restore journal: the user's way out after a crash.
#include "app/CommandLine.h"
#include "platform/Status.h"
#include "platform/StatusBar.h"
#include "platform/System.h"

#include <functional>
#include <optional>

namespace ondrala::linux_shell {

// Ends live in this process, with the program's own parts built around
// `statusBar` (it makes no tray item) and `alerts` (they go to standard
// error). What the delegate's End Live says, or nullopt when there was
// nothing to end. Called with a QGuiApplication and the instance name held,
// so the status-area program cannot start meanwhile.
using EndLiveHere = std::function<std::optional<Status>(StatusBar& statusBar, Alerts& alerts)>;

// Carries out `command` (a verb, not RunProgram) and gives the exit status.
// Results go to standard output, errors to standard error. Makes its own Qt
// application object, which sees no argument but `programName`.
int runCommandLine(const Command& command, char* programName, const EndLiveHere& endLiveHere);

} // namespace ondrala::linux_shell
