#pragma once
// Outside tools: how they are started, and which ones the desktop needs.
#include "platform/Result.h"

#include <string>
#include <vector>

namespace ondrala {

// A tool's standard streams.
enum class ToolOutput {
    // The program's own: a desktop tool's complaints land in the program's
    // log, where they explain what went wrong.
    Shared,
    // None (/dev/null): a program opened for the user, like the streaming
    // application, which keeps a log of its own and runs on long after its
    // launcher returned.
    Discarded,
};

class ToolRunner {
  public:
    virtual ~ToolRunner() = default;
    // Starts the tool at the absolute path `tool` with exactly `arguments`
    // (no shell), with the program's own environment, its standard streams
    // as `output` says, and waits for it. The tool's exit status, or the
    // failure when it cannot be started or is ended by a signal.
    virtual Result<int> run(const std::string& tool, const std::vector<std::string>& arguments,
                            ToolOutput output) = 0;
    Result<int> run(const std::string& tool, const std::vector<std::string>& arguments) {
        return run(tool, arguments, ToolOutput::Shared);
    }
};

struct ToolCommand {
    std::string tool; // absolute path
    std::vector<std::string> arguments;
    ToolOutput output = ToolOutput::Shared;
    bool operator==(const ToolCommand&) const = default;
};

// The desktop's tools as the program first had them on macOS: the
// commands that hide and show the desktop icons, and the streaming
// application's. The platform states what it can do in DesktopCapabilities
// (platform/DesktopCapabilities.h), which takes this table as one of its
// shapes.
struct DesktopToolTable {
    // Run in order to hide, or to show, the desktop icons.
    std::vector<ToolCommand> hideIcons;
    std::vector<ToolCommand> showIcons;
    // Opens the streaming application and returns at once.
    ToolCommand openStreamingApp;
    // Case-sensitive piece of an application's name that marks it as the
    // streaming application.
    std::string streamingAppNameFragment;
};

// The table for macOS: the Finder's setting and Ecamm Live.
DesktopToolTable macDesktopToolTable();

} // namespace ondrala
