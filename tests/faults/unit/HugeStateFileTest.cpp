// A state file of 100 MB: a sound record padded with whitespace (it must
// still restore) and a file of zeros (unreadable as a record: nothing is
// changed on screen, the icons come back, the file goes).
#include "tests/support/InMemoryDesktop.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

constexpr std::uintmax_t hundredMegabytes = 100u * 1024 * 1024;

struct Case {
    const char* name;
    bool soundRecord;
};

class HugeStateFileTest : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(HugeStateFileTest, EndLiveFinishesAndLosesNothing) {
    InMemoryDesktop desktop;
    // Live: the screens show Ondrala's backdrop.
    const std::string backdrop = (desktop.supportDir() / "backdrop-2B2B2B.png").string();
    desktop.screens.add("DUMMY0", backdrop);
    desktop.screens.add("DUMMY1", backdrop);
    std::filesystem::create_directories(desktop.supportDir());
    if (GetParam().soundRecord) {
        std::ofstream out(desktop.stateFile(), std::ios::binary);
        out << R"({"wallpapers":{"DUMMY0":"\/home\/ana\/left.jpg","DUMMY1":"\/home\/ana\/right.png"},"hidIcons":true})";
        const std::string spaces(1 << 20, ' ');
        while (static_cast<std::uintmax_t>(out.tellp()) < hundredMegabytes)
            out << spaces; // whitespace after the record is still JSON
    } else {
        std::ofstream(desktop.stateFile(), std::ios::binary).close();
        std::filesystem::resize_file(desktop.stateFile(), hundredMegabytes);
    }
    ASSERT_GE(std::filesystem::file_size(desktop.stateFile()), hundredMegabytes);

    auto delegate = desktop.launch(macDesktop()); // the icons shown by its commands
    EXPECT_EQ(desktop.button().toolTip, "Ondrala is ON (Dark Grey)") << "live from the file";
    desktop.events.clear();
    delegate->toggleLive();

    EXPECT_FALSE(delegate->isLive());
    EXPECT_FALSE(std::filesystem::exists(desktop.stateFile()));
    EXPECT_TRUE(desktop.alerts.shown.empty());
    // Nothing to restore from a file of zeros: the backdrop stays, and the
    // session still ends.
    const std::string shown = GetParam().soundRecord ? "/home/ana/left.jpg" : backdrop;
    EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, shown);
    EXPECT_NE(std::find(desktop.events.begin(), desktop.events.end(),
                        "run /usr/bin/defaults write com.apple.finder CreateDesktop -bool true"),
              desktop.events.end())
        << "the icons come back in both cases";
}

INSTANTIATE_TEST_SUITE_P(Files, HugeStateFileTest,
                         ::testing::Values(Case{"SoundRecordPadded", true}, Case{"Zeros", false}),
                         [](const auto& info) { return std::string(info.param.name); });
