/*
 * Checks when the delegate touches the disk and what counts as being live. Construction leaves
 * everything alone and launching creates the support directory. Its path is then remembered, while
 * isLive looks at the disk anew and so follows what the tests put there or take away.
 */
#include "tests/support/InMemoryDesktop.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;

TEST(DelegateLifecycle, ConstructionTouchesNoFileAndCreatesNoStatusItem) {
    InMemoryDesktop desktop;
    auto delegate = desktop.makeDelegate();
    EXPECT_FALSE(std::filesystem::exists(desktop.supportDir().parent_path()));
    EXPECT_EQ(desktop.statusBar.item, nullptr);
    EXPECT_EQ(desktop.clock.runningTimers(), 0);

    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(std::filesystem::is_directory(desktop.supportDir()))
        << "the first redraw asks whether the program is live";
}

TEST(DelegateLifecycle, TheSupportDirectoryIsMadeOnceAndThenRemembered) {
    InMemoryDesktop desktop;
    auto delegate = desktop.makeDelegate();
    EXPECT_EQ(delegate->supportDir(), desktop.supportDir());
    // Removed behind the delegate's back: the next supportDir call must return the same path
    // without recreating it, and isLive must cope with the missing directory.
    std::filesystem::remove_all(desktop.supportDir());
    EXPECT_EQ(delegate->supportDir(), desktop.supportDir());
    EXPECT_FALSE(std::filesystem::exists(desktop.supportDir())) << "not created a second time";
    EXPECT_FALSE(delegate->isLive());
    EXPECT_EQ(delegate->stateURL(), desktop.supportDir() / "live-state.json");
}

TEST(DelegateLifecycle, AnyEntryAtTheStatePathMeansLive) {
    InMemoryDesktop desktop;
    auto delegate = desktop.launch();
    EXPECT_FALSE(delegate->isLive());
    std::filesystem::create_directories(desktop.stateFile());
    EXPECT_TRUE(delegate->isLive()) << "a directory counts";
    // The path must be cleared first, since a file cannot be opened for writing where a directory
    // stands.
    std::filesystem::remove(desktop.stateFile());
    { std::ofstream empty(desktop.stateFile()); }
    EXPECT_TRUE(delegate->isLive()) << "an empty file counts";
}
