/*
 * Runs real programs, mostly /bin/sh, through the tool runner and the process functions, and
 * checks what comes back and what is left behind. A result holds the exit status when the program
 * ran and exited by itself, and otherwise a description of what went wrong. Where a test needs to
 * see inside the child, the script writes to a file in a temporary directory, which is read once
 * the run has returned.
 */
#include "session/AtomicFile.h"
#include "session/ChildProcess.h"
#include "session/SpawnToolRunner.h"
#include "tests/support/InMemoryDesktop.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;

// A nonzero status is still a successful result: the tool ran, and its verdict is the value. Only
// a tool that did not start or did not exit gives a failure.
TEST(ToolRunner, GivesTheToolsExitStatus) {
    SpawnToolRunner runner;
    for (const auto& [script, status] : {std::pair{"exit 0", 0}, {"exit 1", 1}, {"exit 3", 3}}) {
        const Result<int> result = runner.run("/bin/sh", {"-c", script});
        ASSERT_TRUE(result) << script << ": " << result.description();
        EXPECT_EQ(*result, status) << script;
    }
}

TEST(ToolRunner, SaysWhyAToolCouldNotStartOrDidNotExit) {
    TempDir dir;
    const std::string notExecutable = (dir.path() / "notes.txt").string();
    // A file made by ofstream has no execute permission, so starting it is refused although it
    // exists.
    std::ofstream(notExecutable) << "echo hello\n";
    SpawnToolRunner runner;
    struct Case {
        std::string tool;
        std::vector<std::string> arguments;
        std::string description;
    };
    for (const Case& c : {
             // The cases are a missing file, a file that may not be executed, and a shell that
             // ends itself. In the last, $$ is the shell's own process id, so it dies by signal 9
             // and has no exit status to give.
             Case{"/no/such/tool", {}, "Cannot start /no/such/tool: No such file or directory"},
             Case{notExecutable, {}, "Cannot start " + notExecutable + ": Permission denied"},
             Case{"/bin/sh", {"-c", "kill -9 $$"}, "/bin/sh was ended by signal 9"},
         }) {
        const Result<int> result = runner.run(c.tool, c.arguments);
        EXPECT_FALSE(result) << c.tool;
        EXPECT_EQ(result.description(), c.description);
    }
    // What the delegate makes of it: a tool that could not run failed.
    InMemoryDesktop desktop;
    // The delegate turns the failure into -1, which no exited process can report, as exit statuses
    // run from 0 to 255.
    desktop.tools.exitStatus = Status::failure("Cannot start /usr/bin/open: No such file");
    EXPECT_EQ(desktop.makeDelegate()->run("/usr/bin/open", {}), -1);
}

TEST(ChildProcess, AToolStillRunningAtTheLimitIsKilledAndReaped) {
    // The sleep of 30 seconds is far beyond the 50 ms limit, so the wait has to end by the limit.
    const Result<pid_t> started = startProcess("/bin/sleep", {"30"});
    ASSERT_TRUE(started) << started.description();
    const Result<int> result = waitForExit(*started, "/bin/sleep", std::chrono::milliseconds(50));
    EXPECT_EQ(result.description(), "/bin/sleep did not finish within 50 ms");
    // Signal 0 sends nothing and only asks whether the process exists. A killed child that nobody
    // has waited for still exists as a zombie and would give 0.
    EXPECT_EQ(::kill(*started, 0), -1) << "no process, not even a zombie, is left";
}

TEST(ToolRunner, PassesEachArgumentAsOneWordWithNoShell) {
    TempDir dir;
    const auto out = dir.path() / "args";
    const std::vector<std::string> tricky = {"two words", "$HOME", "; rm -rf /", "*", "", "'\"`"};
    // With sh -c, the first argument after the script becomes $0 and the rest become $@, so the
    // output path stays out of the words under test. Brackets and a line for each word make
    // mistakes visible: a split "two words" would give [two] and [words], and the empty argument
    // has to appear as [].
    std::vector<std::string> arguments = {
        "-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0\"", out.string()};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());
    SpawnToolRunner runner;
    ASSERT_EQ(runner.run("/bin/sh", arguments).valueOr(-1), 0);
    std::string expected;
    for (const auto& a : tricky)
        expected += "[" + a + "]\n";
    EXPECT_EQ(readWholeFile(out), expected);
}

TEST(ToolRunner, WaitsForTheToolToExit) {
    TempDir dir;
    const auto marker = dir.path() / "done";
    SpawnToolRunner runner;
    // The file appears only after 0.2 seconds, so a runner that returned without waiting would
    // leave nothing to read.
    ASSERT_EQ(
        runner.run("/bin/sh", {"-c", "sleep 0.2; echo done > \"$0\"", marker.string()}).valueOr(-1),
        0);
    EXPECT_EQ(readWholeFile(marker), "done\n");
}

// A program opened for the user has a log of its own: nothing it writes lands
// in Ondrala's output, and it reads no input of Ondrala's.
TEST(ToolRunner, AToolWithDiscardedOutputWritesNothingIntoOurs) {
    TempDir dir;
    const auto read = dir.path() / "read";
    const std::string writes = "echo to-stdout; echo to-stderr >&2";
    SpawnToolRunner runner;

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The run with shared streams comes first as a control: it shows that the capture sees what a
    // child writes, without which the empty strings below would prove nothing.
    const Result<int> shared = runner.run("/bin/sh", {"-c", writes});
    // Both captures are ended before the assertion, which returns from the test on failure and
    // would leave them open.
    const std::string sharedOut = ::testing::internal::GetCapturedStdout();
    const std::string sharedErr = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(shared.valueOr(-1), 0) << shared.description();
    EXPECT_EQ(sharedOut, "to-stdout\n") << "the streams a tool shares are ours";
    EXPECT_EQ(sharedErr, "to-stderr\n");

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The redirection to $0 covers only the if statement, so both echoes still go to the discarded
    // streams. The read finds the end of input at once and takes the else branch, which leaves
    // "eof" in the file.
    const Result<int> discarded = runner.run(
        "/bin/sh",
        {"-c", writes + "; if read line; then echo \"read $line\"; else echo eof; fi > \"$0\"",
         read.string()},
        ToolOutput::Discarded);
    const std::string discardedOut = ::testing::internal::GetCapturedStdout();
    const std::string discardedErr = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(discarded.valueOr(-1), 0) << discarded.description();
    EXPECT_EQ(discardedOut, "");
    EXPECT_EQ(discardedErr, "");
    EXPECT_EQ(readWholeFile(read), "eof\n");
}
