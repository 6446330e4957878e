// Not built: it fails today (see the note at the top of tests/faults/pending).
// A number too large for a double is valid JSON text; one such member makes
// JsonPreferenceStore treat the whole file as damaged, so the user's colour
// reads as Dark Grey and the next toggle moves every other member aside.
#include "app/JsonPreferenceStore.h"
#include "app/PreferenceValues.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;

TEST(PreferenceNumberOverflow, OneHugeNumberDoesNotCostTheOtherMembers) {
    TempDir dir;
    const auto file = dir.path() / "preferences.json";
    std::ofstream(file) << R"({"color": "Navy", "blink": 1e400, "hideApps": false})";
    JsonPreferenceStore store(file);
    EXPECT_EQ(readText(store.objectForKey("color")), "Navy");
    EXPECT_FALSE(readSwitch(store.objectForKey("hideApps")));
    EXPECT_TRUE(readSwitch(store.objectForKey("blink")));
}
