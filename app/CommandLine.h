#pragma once
// `ondrala VERB`: what the words after the program's name ask for, and the
// exit statuses every verb answers with. No toolkit here: main() decides
// from this, before Qt sees the arguments.
#include <string>
#include <variant>
#include <vector>

namespace ondrala {

// The exit statuses, for scripts and hotkeys to tell the outcomes apart.
namespace exit_status {
inline constexpr int done = 0;
inline constexpr int failed = 1;     // the action failed; the program's message says why
inline constexpr int noSession = 2;  // no display or no session bus
inline constexpr int notRunning = 3; // Ondrala is not running, and the verb needs it
inline constexpr int usage = 64;     // the command line itself is wrong (sysexits' EX_USAGE)
} // namespace exit_status

enum class Verb {
    RunProgram, // no verb: the status-area program itself
    GoLive,
    EndLive,
    Toggle,
    Status,
    Help,
    Version,
};

struct Command {
    Verb verb = Verb::RunProgram;
    bool json = false; // `status --json`
    bool operator==(const Command&) const = default;
};

// What is wrong with the command line, in one line without the program's
// name ("unknown command 'foo'").
struct UsageError {
    std::string message;
    bool operator==(const UsageError&) const = default;
};

// `arguments` are those after the program's name.
std::variant<Command, UsageError> parseCommandLine(const std::vector<std::string>& arguments);

// For standard error: the message and where to learn more, two lines.
std::string usageErrorText(const UsageError& error);

// Every verb with one line each, and the exit statuses.
std::string helpText();

// "ondrala 0.1.0", the version the build was made with.
std::string versionText();

} // namespace ondrala
