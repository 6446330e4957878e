/*
 * Pins down what a user of the command line meets: how arguments become a Command or a UsageError,
 * which exit status goes with which outcome, and what the help, version and error texts contain.
 * Parsing is driven by a table whose rows are checked independently, so one failure does not hide
 * the next.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>

using namespace ondrala;

namespace {

struct ParseCase {
    std::vector<std::string> arguments;
    std::variant<Command, UsageError> expected;
};

// Quotes each argument so that an empty one, which has a row of its own, shows as '' in a failure
// trace.
std::string shown(const std::vector<std::string>& arguments) {
    std::string text = "ondrala";
    for (const auto& argument : arguments)
        text += " '" + argument + "'";
    return text;
}

} // namespace

TEST(CommandLineTest, ParsesEveryVerbAndRejectsAllElse) {
    // Position decides the message for --json: a leading one is told where it belongs, one after
    // go-live that it is only for status, and a second one after status is just a surplus
    // argument. Matching is exact, so GO-LIVE is unknown.
    const std::vector<ParseCase> cases = {
        {{}, Command{Verb::RunProgram, false}},
        {{"go-live"}, Command{Verb::GoLive, false}},
        {{"end-live"}, Command{Verb::EndLive, false}},
        {{"toggle"}, Command{Verb::Toggle, false}},
        {{"status"}, Command{Verb::Status, false}},
        {{"status", "--json"}, Command{Verb::Status, true}},
        {{"--help"}, Command{Verb::Help, false}},
        {{"-h"}, Command{Verb::Help, false}},
        {{"--version"}, Command{Verb::Version, false}},
        {{"golive"}, UsageError{"unknown command 'golive'"}},
        {{"GO-LIVE"}, UsageError{"unknown command 'GO-LIVE'"}},
        {{""}, UsageError{"unknown command ''"}},
        {{"--verbose"}, UsageError{"unknown option '--verbose'"}},
        {{"--json"}, UsageError{"--json goes after status: ondrala status --json"}},
        {{"go-live", "--json"}, UsageError{"--json is only for status: ondrala status --json"}},
        {{"toggle", "--json"}, UsageError{"--json is only for status: ondrala status --json"}},
        {{"go-live", "now"}, UsageError{"'go-live' takes no 'now'"}},
        {{"end-live", "end-live"}, UsageError{"'end-live' takes no 'end-live'"}},
        {{"status", "--json", "--json"}, UsageError{"'status' takes no '--json'"}},
        {{"status", "-j"}, UsageError{"'status' takes no '-j'"}},
        {{"--version", "go-live"}, UsageError{"'--version' takes no 'go-live'"}},
        {{"--help", "status"}, UsageError{"'--help' takes no 'status'"}},
    };
    for (const auto& [arguments, expected] : cases) {
        SCOPED_TRACE(shown(arguments));
        EXPECT_EQ(parseCommandLine(arguments), expected);
    }
}

TEST(CommandLineTest, ExitStatusesAreDistinctAndAsDocumented) {
    // The numbers are written out, so renumbering a constant fails here.
    const std::vector<std::pair<int, int>> statuses = {
        {exit_status::done, 0},       {exit_status::failed, 1}, {exit_status::noSession, 2},
        {exit_status::notRunning, 3}, {exit_status::usage, 64},
    };
    for (const auto& [status, documented] : statuses)
        EXPECT_EQ(status, documented);
}

TEST(CommandLineTest, UsageErrorSaysWhatAndWhereToLook) {
    EXPECT_EQ(usageErrorText(UsageError{"unknown command 'x'"}),
              "ondrala: unknown command 'x'\nTry 'ondrala --help' for the commands.\n");
}

TEST(CommandLineTest, HelpListsEveryVerbOnALineOfItsOwn) {
    const std::string help = helpText();
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < help.size();) {
        const std::size_t end = help.find('\n', start);
        // On a last line without a newline end is npos; substr then takes the rest and start moves
        // to the end, which stops the loop.
        lines.push_back(help.substr(start, end - start));
        start = end == std::string::npos ? help.size() : end + 1;
    }
    for (const std::string verb :
         {"go-live", "end-live", "toggle", "status [--json]", "-h, --help", "--version"}) {
        SCOPED_TRACE(verb);
        const auto described = std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
            // For toggle the prefix is 9 characters and the line must exceed 10, so a verb listed
            // without a description does not count.
            return line.starts_with("  " + verb + " ") && line.size() > verb.size() + 4;
        });
        EXPECT_EQ(described, 1) << help;
    }
    for (const char* status : {"0 done", "1 the action failed", "2 no desktop session",
                               "3 Ondrala is not running", "64 the command line is wrong"})
        EXPECT_NE(help.find(status), std::string::npos) << status;
}

TEST(CommandLineTest, VersionIsTheBuildsOwn) {
    // regex_match covers the whole text, so anything after the third number except the newline
    // fails.
    EXPECT_TRUE(std::regex_match(versionText(), std::regex("ondrala [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << versionText();
}
