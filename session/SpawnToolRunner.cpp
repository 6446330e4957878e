/*
 * Starts an outside tool as a child process and then waits for it, so the caller gets either the
 * failure to start or what the wait reports.
 */
#include "session/SpawnToolRunner.h"

#include "session/ChildProcess.h"

namespace ondrala {

Result<int> SpawnToolRunner::run(const std::string& tool, const std::vector<std::string>& arguments,
                                 ToolOutput output) {
    const Result<pid_t> started = startProcess(
        tool, arguments,
        output == ToolOutput::Discarded ? ChildStreams::Discarded : ChildStreams::Inherited);
    if (!started)
        return started.status();
    return waitForExit(*started, tool);
}

} // namespace ondrala
