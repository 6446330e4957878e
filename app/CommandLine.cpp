/*
 * Turns the words after the program's name into one Command or one UsageError, and holds the texts
 * printed for help, version and errors. The first word must match the verb table exactly; after it
 * only status accepts one more word, --json. Nothing is printed or carried out here, so the caller
 * decides what to do with the result.
 */
#include "app/CommandLine.h"

#include <array>
#include <utility>

#ifndef ONDRALA_VERSION
#error "ONDRALA_VERSION comes from the build (the project's VERSION)"
#endif

namespace ondrala {

namespace {

constexpr std::array<std::pair<const char*, Verb>, 7> verbs{{
    {"go-live", Verb::GoLive},
    {"end-live", Verb::EndLive},
    {"toggle", Verb::Toggle},
    {"status", Verb::Status},
    {"--help", Verb::Help},
    {"-h", Verb::Help},
    {"--version", Verb::Version},
}};

} // namespace

std::variant<Command, UsageError> parseCommandLine(const std::vector<std::string>& arguments) {
    // A default Command carries Verb::RunProgram, so a bare start runs the status-area program.
    if (arguments.empty())
        return Command{};
    const std::string& word = arguments.front();
    Command command;
    bool known = false;
    for (const auto& [name, verb] : verbs) {
        if (word == name) {
            command.verb = verb;
            known = true;
        }
    }
    if (!known) {
        // Tested before the general '-' case, which would otherwise call --json an unknown option
        // and not tell the user where it belongs.
        if (word == "--json")
            return UsageError{"--json goes after status: ondrala status --json"};
        if (word.starts_with('-'))
            return UsageError{"unknown option '" + word + "'"};
        return UsageError{"unknown command '" + word + "'"};
    }
    // next is the first word not yet used. For "status --json" it moves from 1 to 2, which equals
    // the word count, so the command is returned. For "status --json --json" it stops at 2 of 3
    // and the second --json is refused as an extra word.
    std::size_t next = 1;
    if (command.verb == Verb::Status && next < arguments.size() && arguments[next] == "--json") {
        command.json = true;
        ++next;
    }
    if (next < arguments.size()) {
        const std::string& extra = arguments[next];
        if (extra == "--json" && command.verb != Verb::Status)
            return UsageError{"--json is only for status: ondrala status --json"};
        return UsageError{"'" + word + "' takes no '" + extra + "'"};
    }
    return command;
}

std::string usageErrorText(const UsageError& error) {
    return "ondrala: " + error.message + "\nTry 'ondrala --help' for the commands.\n";
}

// The verbs and exit numbers are typed out by hand, so a change to the verb table or to
// exit_status has to be repeated here.
std::string helpText() {
    return "Usage: ondrala [COMMAND]\n"
           "Prepares the desktop for a live broadcast. Without a command, Ondrala runs in the\n"
           "panel's status area; with one, it tells the running Ondrala what to do and exits.\n"
           "\n"
           "Commands:\n"
           "  go-live          go live: the dark backdrop, desktop icons and other apps hidden\n"
           "  end-live         end live and put the desktop back (also after a crash)\n"
           "  toggle           go live when off, end live when live\n"
           "  status [--json]  whether the desktop is live, since when and on which screens\n"
           "  -h, --help       show this help\n"
           "  --version        show the version\n"
           "\n"
           "Exit status: 0 done, 1 the action failed, 2 no desktop session (display or\n"
           "session bus), 3 Ondrala is not running, 64 the command line is wrong.\n";
}

std::string versionText() {
    return std::string("ondrala ") + ONDRALA_VERSION + "\n";
}

} // namespace ondrala
