// Cinnamon's desktop icons on the keyfile backend: hidden by nemo-desktop's
// layout, a text setting, through the restore journal, and the user's own
// layout back exactly, "never set" included; sessions begun by earlier
// versions, which hid the icons with show-desktop-icons, shown again through
// that switch. nemo's schema is a stand-in with the same id, path and keys
// (see main in GSettingsPicturesTest).
#include "platform/linux/desktop/cinnamon/CinnamonDesktop.h"
#include "platform/linux/desktop/common/DesktopFamilies.h"
#include "platform/linux/desktop/gnome/GSettingsPictures.h"
#include "platform/linux/desktop/gnome/GSettingsSettings.h"
#include "session/IconHiding.h"
#include "session/RestoreJournal.h"
#include "session/SpawnToolRunner.h"
#include "tests/support/InMemoryDesktop.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ondrala::linux_desktop {

extern std::filesystem::path testHome;

namespace {

const char* const nemo = "org.nemo.desktop";
const Color backdrop = Color::srgb(0.1, 0.1, 0.1);

// The user's value of a key (GVariant text); nullopt while at its default.
std::optional<std::string> userValue(const char* key) {
    GSettings* settings = g_settings_new(nemo);
    GVariant* user = g_settings_get_user_value(settings, key);
    std::optional<std::string> result;
    if (user != nullptr) {
        gchar* text = g_variant_print(user, FALSE);
        result = text;
        g_free(text);
        g_variant_unref(user);
    }
    g_object_unref(settings);
    return result;
}

// Sets a key from GVariant text, or resets it.
void setUserValue(const char* key, const std::optional<std::string>& value) {
    GSettings* settings = g_settings_new(nemo);
    if (value) {
        GVariant* parsed = g_variant_parse(nullptr, value->c_str(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(parsed) << *value;
        g_settings_set_value(settings, key, parsed);
    } else {
        g_settings_reset(settings, key);
    }
    g_settings_sync();
    g_object_unref(settings);
}

class CinnamonIconsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(hasSchema(nemo)) << "the stand-in schema is installed";
        std::filesystem::remove(journalFile);
        setUserValue("desktop-layout", std::nullopt);
        setUserValue("show-desktop-icons", std::nullopt);
    }
    // A fresh start of the program: its own journal and icons on the same files.
    struct Run {
        Run(DesktopSettings& settings, const std::filesystem::path& file)
            : journal(settings, [file] { return std::optional(file); }),
              icons(cinnamonIconSwitch(), journal, settings, tools, clock) {}
        SpawnToolRunner tools;
        testing::ManualClock clock; // Cinnamon's icons wait for nothing
        RestoreJournal journal;
        IconHiding icons;
    };
    std::filesystem::path journalFile = testHome / "icons-journal.json";
    GSettingsSettings settings;
};

TEST_F(CinnamonIconsTest, TheFamilyHidesThemByNemosLayout) {
    const DesktopFamilyServices services =
        descriptorFor("X-Cinnamon").start({std::nullopt, nullptr, ":0", "X-Cinnamon", nullptr});
    const auto* icons = std::get_if<IconsBySetting>(&services.capabilities.icons);
    ASSERT_TRUE(icons);
    EXPECT_EQ(icons->hidden,
              (SettingChange{{"gsettings", nemo, "desktop-layout"}, SettingValue("false::false")}));
    ASSERT_TRUE(icons->earlier);
    EXPECT_EQ(*icons->earlier, (SettingChange{{"gsettings", nemo, "show-desktop-icons"}, false}));
}

// Hidden, then shown by a later run (as after a crash): the layout the user
// had, a reset where they had none; nemo's autostart switch never touched.
TEST_F(CinnamonIconsTest, TheUsersLayoutComesBackExactly) {
    for (const std::optional<std::string>& before :
         {std::optional<std::string>{}, std::optional<std::string>{"'true::true'"},
          std::optional<std::string>{"'true::false'"},
          std::optional<std::string>{"'false::false'"}}) {
        SCOPED_TRACE(before.value_or("never set"));
        setUserValue("desktop-layout", before);
        {
            Run live(settings, journalFile);
            ASSERT_TRUE(live.icons.hide(backdrop));
            EXPECT_EQ(userValue("desktop-layout"), "'false::false'");
            EXPECT_TRUE(std::filesystem::exists(journalFile));
        }
        Run restarted(settings, journalFile);
        ASSERT_TRUE(restarted.icons.show());
        EXPECT_EQ(userValue("desktop-layout"), before);
        EXPECT_EQ(userValue("show-desktop-icons"), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(journalFile));
    }
}

TEST_F(CinnamonIconsTest, ALayoutChosenWhileLiveStays) {
    Run run(settings, journalFile);
    ASSERT_TRUE(run.icons.hide(backdrop));
    setUserValue("desktop-layout", "'true::true'");
    ASSERT_TRUE(run.icons.show());
    EXPECT_EQ(userValue("desktop-layout"), "'true::true'");
    EXPECT_FALSE(std::filesystem::exists(journalFile));
}

// The journal as an earlier version left it, having switched
// show-desktop-icons off (the user's own value kept, or none where it was
// never set): shown again through that switch, with the icon setting's
// stage of End Live; the layout stays as it is.
TEST_F(CinnamonIconsTest, AnEarlierVersionsJournaledSwitchComesBack) {
    for (const char* before : {"", R"(,"before":true)"}) {
        SCOPED_TRACE(*before ? "true" : "never set");
        setUserValue("show-desktop-icons", "false");
        std::ofstream(journalFile)
            << R"({"entries":[{"store":"gsettings","group":"org.nemo.desktop",)"
            << R"("key":"show-desktop-icons","set":false)" << before << "}]}\n";
        Run run(settings, journalFile);
        EXPECT_TRUE(run.icons.isIconSetting({"gsettings", nemo, "show-desktop-icons"}));
        ASSERT_TRUE(run.icons.show());
        EXPECT_EQ(userValue("show-desktop-icons"),
                  *before ? std::optional<std::string>("true") : std::nullopt);
        EXPECT_EQ(userValue("desktop-layout"), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(journalFile));
    }
}

// A session of a version older still, which kept nothing: the switch it
// turned off is turned on again, and only if it is still off.
TEST_F(CinnamonIconsTest, AnUnjournaledSessionIsShownThroughTheOldSwitch) {
    Run run(settings, journalFile);
    setUserValue("show-desktop-icons", "false");
    ASSERT_TRUE(run.icons.show());
    EXPECT_EQ(userValue("show-desktop-icons"), "true");
    EXPECT_EQ(userValue("desktop-layout"), std::nullopt);

    // Icons the user switched off by the layout are theirs: not touched.
    setUserValue("show-desktop-icons", std::nullopt);
    setUserValue("desktop-layout", "'false::false'");
    ASSERT_TRUE(run.icons.show());
    EXPECT_EQ(userValue("desktop-layout"), "'false::false'");
    EXPECT_EQ(userValue("show-desktop-icons"), std::nullopt);
}

} // namespace
} // namespace ondrala::linux_desktop
