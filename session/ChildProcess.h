#pragma once
// Starting outside programs without a shell and waiting for them: the one
// place where Ondrala starts a process it waits for.
#include "platform/Result.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ondrala {

// A child's standard input, output and error.
enum class ChildStreams {
    Inherited, // the program's own
    Discarded, // /dev/null, all three
};

// Starts the program at the absolute path `tool` with exactly `arguments`,
// each one word with no shell to reinterpret it (argv[0] is the tool's path,
// as a shell would give it), with the program's own environment and its
// standard streams as `streams` says. Its process id, or the failure
// ("Cannot start /usr/bin/gio: No such file or directory").
Result<pid_t> startProcess(const std::string& tool, const std::vector<std::string>& arguments,
                           ChildStreams streams = ChildStreams::Inherited);

// Waits for the child `pid` to end and reaps it. With a `limit`, a child still
// running then is killed (SIGKILL) and reaped. Its exit status, or the failure
// when it was ended by a signal or killed at the limit.
Result<int> waitForExit(pid_t pid, const std::string& tool,
                        std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Both of the above.
Result<int> runProcess(const std::string& tool, const std::vector<std::string>& arguments,
                       std::optional<std::chrono::milliseconds> limit = std::nullopt);

} // namespace ondrala
