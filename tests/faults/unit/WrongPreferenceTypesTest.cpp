// A preference file on disk whose members all have a type the program never
// writes: every switch must act as on, the colour as Dark Grey, through a
// whole live session, and the first toggle must store a real Boolean while
// keeping the user's other members.
#include "app/JsonPreferenceStore.h"
#include "session/AtomicFile.h"
#include "tests/support/InMemoryDesktop.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace ondrala;
using namespace ondrala::testing;
using namespace std::chrono_literals;

namespace {

// Runs the app on the in-memory desktop but with a real preference file, once per JSON text in the
// list at the end.
class WrongPreferenceTypesTest : public ::testing::TestWithParam<const char*> {
  protected:
    std::filesystem::path file() const {
        return desktop.temp.path() / "config" / "preferences.json";
    }
    std::shared_ptr<AppDelegate> launchWith(PreferenceStore& store) {
        // The macOS table: its icon commands show that the switch read as on.
        PlatformServices services = desktop.services(macDesktop());
        // Puts the store over the test's file in place of the desktop's; this has to come before
        // AppDelegate is built from services.
        services.defaults = store;
        auto delegate = std::make_shared<AppDelegate>(services);
        delegate->applicationDidFinishLaunching();
        return delegate;
    }
    const MenuItem& item(const std::string& title) {
        for (const MenuItem& item : desktop.menu().items) {
            if (item.title == title)
                return item;
        }
        // There is no item to return a reference to; GoogleTest reports the exception as a failure
        // of this test.
        throw std::runtime_error("no menu item " + title);
    }
    InMemoryDesktop desktop;
};

} // namespace

TEST_P(WrongPreferenceTypesTest, EverySwitchActsAsOnAndTheColourAsDarkGrey) {
    const std::string value = GetParam();
    std::filesystem::create_directories(file().parent_path());
    // The parameter goes in as raw JSON: [false] gives "hideApps": [false], and "yes" keeps its
    // quotes and is a string. The temporary stream closes at the end of the statement, so the file
    // is complete before the store is built.
    std::ofstream(file()) << R"({"hideApps": )" << value << R"(, "blink": )" << value
                          << R"(, "hideIcons": )" << value << R"(, "color": )" << value
                          << R"(, "mine": "kept"})";
    desktop.screens.add("DUMMY0", "/home/ana/left.jpg");
    desktop.workspace.add("Mail");
    JsonPreferenceStore store(file());
    auto delegate = launchWith(store);

    EXPECT_TRUE(item("Hide Other Apps When Live").state);
    EXPECT_TRUE(item("Blink Red When Live").state);
    EXPECT_TRUE(item("Hide Desktop Icons When Live").state);
    EXPECT_EQ(delegate->currentBackdrop().name, "Dark Grey");

    delegate->toggleLive();
    EXPECT_EQ(desktop.button().toolTip, "Ondrala is ON (Dark Grey)");
    EXPECT_TRUE(delegate->isBlinking());
    desktop.clock.advance(1500ms);
    EXPECT_TRUE(desktop.workspace.apps[0]->isHidden());
    EXPECT_NE(std::find(desktop.events.begin(), desktop.events.end(),
                        "run /usr/bin/defaults write com.apple.finder CreateDesktop -bool false"),
              desktop.events.end());
    delegate->toggleLive();
    EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, "/home/ana/left.jpg");

    delegate->toggleHideApps();
    // A missing file becomes the text null and broken JSON a discarded value; neither is an
    // object, so both stop at the assertion instead of throwing.
    const auto saved =
        nlohmann::json::parse(readWholeFile(file()).value_or("null"), nullptr, false);
    ASSERT_TRUE(saved.is_object());
    // A missing member would come back as null, and the JSON comparison keeps false apart from 0
    // and "false", so only a real Boolean passes.
    EXPECT_EQ(saved.value("hideApps", nlohmann::json()), nlohmann::json(false));
    EXPECT_EQ(saved.value("mine", nlohmann::json()), nlohmann::json("kept"));
    EXPECT_FALSE(item("Hide Other Apps When Live").state);
    EXPECT_TRUE(desktop.alerts.shown.empty());
}

// The last two are the largest unsigned 64-bit integer and one below the smallest signed one,
// which the parser can hold only as floating point.
INSTANTIATE_TEST_SUITE_P(Values, WrongPreferenceTypesTest,
                         ::testing::Values("null", R"("yes")", R"("0")", "[]", "[false]",
                                           R"({"on": false})", "2", "-1", "0.5",
                                           "18446744073709551615", "-9223372036854775809"));
