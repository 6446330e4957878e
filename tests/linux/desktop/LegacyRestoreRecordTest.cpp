/*
 * Checks how a flat JSON record of desktop settings, whose keys pack service and path into one
 * string, becomes a list of setting addresses with their values, and that a file it cannot use
 * gives an empty list.
 */
#include "platform/linux/desktop/common/LegacyRestoreRecord.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ondrala::linux_desktop {
namespace {

TEST(LegacyRestoreRecord, ReadsWhatEarlierVersionsKept) {
    testing::TempDir dir;
    const auto file = dir.path() / "desktop-restore.json";
    std::ofstream(file) << R"({
  "xfconf:/backdrop/screen0/monitorDUMMY0/workspace0/image-style": 5,
  "xfconf:/backdrop/screen0/monitorDUMMY0/workspace0/rgba1": null,
  "gsettings:org.gnome.desktop.background/picture-uri-dark": "'file:///home/a/dark.png'",
  "something:else": 1
})";
    const auto settings = readLegacyRestoreRecord(file);
    // The comparison is ordered: gsettings comes first although the record lists it third. JSON
    // null becomes an empty reading, and "something:else" is dropped without losing the rest.
    const std::vector<std::pair<SettingAddress, SettingRead>> expected{
        {{"gsettings", "org.gnome.desktop.background", "picture-uri-dark"},
         SettingValue{{"gvariant", "'file:///home/a/dark.png'"}}},
        {{"xfconf", "xfce4-desktop", "/backdrop/screen0/monitorDUMMY0/workspace0/image-style"}, 5},
        {{"xfconf", "xfce4-desktop", "/backdrop/screen0/monitorDUMMY0/workspace0/rgba1"},
         std::nullopt},
    };
    EXPECT_EQ(settings, expected);

    EXPECT_TRUE(readLegacyRestoreRecord(dir.path() / "missing.json").empty());
    // Cut off after the colon, so it is not valid JSON.
    std::ofstream(dir.path() / "broken.json") << "{\"xfconf:/a\": ";
    EXPECT_TRUE(readLegacyRestoreRecord(dir.path() / "broken.json").empty());
}

} // namespace
} // namespace ondrala::linux_desktop
