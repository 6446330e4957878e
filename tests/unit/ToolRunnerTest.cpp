#include "session/AtomicFile.h"
#include "session/SpawnToolRunner.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;

TEST(ToolRunner, GivesTheToolsExitStatus) {
    SpawnToolRunner runner;
    EXPECT_EQ(runner.run("/bin/true", {}), 0);
    EXPECT_EQ(runner.run("/bin/false", {}), 1);
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "exit 3"}), 3);
}

TEST(ToolRunner, GivesMinusOneForAToolThatCannotStartOrDiesOfASignal) {
    SpawnToolRunner runner;
    EXPECT_EQ(runner.run("/no/such/tool", {}), -1);
    EXPECT_EQ(runner.run("/etc/hostname", {}), -1) << "not executable";
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "kill -9 $$"}), -1);
}

TEST(ToolRunner, PassesEachArgumentAsOneWordWithNoShell) {
    TempDir dir;
    const auto out = dir.path() / "args";
    const std::vector<std::string> tricky = {"two words", "$HOME", "; rm -rf /", "*", "", "'\"`"};
    std::vector<std::string> arguments = {
        "-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0\"", out.string()};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());
    SpawnToolRunner runner;
    ASSERT_EQ(runner.run("/bin/sh", arguments), 0);
    std::string expected;
    for (const auto& a : tricky)
        expected += "[" + a + "]\n";
    EXPECT_EQ(readWholeFile(out), expected);
}

TEST(ToolRunner, WaitsForTheToolToExit) {
    TempDir dir;
    const auto marker = dir.path() / "done";
    SpawnToolRunner runner;
    ASSERT_EQ(runner.run("/bin/sh", {"-c", "sleep 0.2; echo done > \"$0\"", marker.string()}), 0);
    EXPECT_EQ(readWholeFile(marker), "done\n");
}
