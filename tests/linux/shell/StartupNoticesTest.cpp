// Notices told once: the record in the data directory decides, and a notice
// that changes is told again.
#include "platform/linux/shell/StartupNotices.h"
#include "session/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ondrala::linux_shell {
namespace {

using Notices = std::vector<std::string>;

TEST(StartupNotices, EachNoticeIsToldOnceAndAgainOnlyAfterItWentAway) {
    testing::TempDir temp;
    const auto record = temp.path() / "told-notices.json";
    struct Step {
        Notices now;
        Notices told;
    };
    const Step steps[] = {
        {{"log out and in"}, {"log out and in"}},
        {{"log out and in"}, {}},
        {{"log out and in", "pictures stay"}, {"pictures stay"}},
        {{"pictures stay"}, {}},
        {{"log out and in", "pictures stay"}, {"log out and in"}},
        {{}, {}},
    };
    for (const Step& step : steps)
        EXPECT_EQ(untoldNotices(step.now, record), step.told);
}

TEST(StartupNotices, WithoutARecordEveryNoticeIsTold) {
    testing::TempDir temp;
    const Notices notices{"log out and in"};
    EXPECT_EQ(untoldNotices(notices, std::nullopt), notices);
    // A record that cannot be written: told at every start rather than never.
    const auto blocked = temp.path() / "not-a-dir" / "told-notices.json";
    ASSERT_TRUE(writeFileAtomically(temp.path() / "not-a-dir", "a file\n"));
    EXPECT_EQ(untoldNotices(notices, blocked), notices);
    EXPECT_EQ(untoldNotices(notices, blocked), notices);
    // A record that is not a list counts as empty.
    const auto garbled = temp.path() / "garbled.json";
    ASSERT_TRUE(writeFileAtomically(garbled, "{\"told\": 1}"));
    EXPECT_EQ(untoldNotices(notices, garbled), notices);
    EXPECT_EQ(untoldNotices(notices, garbled), Notices{});
}

} // namespace
} // namespace ondrala::linux_shell
