// GSettings pictures on the keyfile backend, in a home of the test's own.
#include "platform/linux/desktop/GSettingsPictures.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace ondrala::linux_desktop {
namespace {

std::filesystem::path testHome;

std::string getString(const char* schema, const char* key) {
    GSettings* settings = g_settings_new(schema);
    gchar* value = g_settings_get_string(settings, key);
    std::string result = value;
    g_free(value);
    g_object_unref(settings);
    return result;
}

void setString(const char* schema, const char* key, const char* value) {
    GSettings* settings = g_settings_new(schema);
    ASSERT_TRUE(g_settings_set_string(settings, key, value));
    g_settings_sync();
    g_object_unref(settings);
}

const char* const background = "org.gnome.desktop.background";

class GSettingsPicturesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!hasSchema(background))
            GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
        std::filesystem::remove(recordFile);
        setString(background, "picture-uri", "file:///usr/share/backgrounds/light.png");
        setString(background, "picture-uri-dark", "file:///usr/share/backgrounds/dark.png");
        setString(background, "picture-options", "zoom");
        setString(background, "primary-color", "#112233");
        setString(background, "color-shading-type", "vertical");
    }
    void expectUsersSettings() {
        EXPECT_EQ(getString(background, "picture-uri"), "file:///usr/share/backgrounds/light.png");
        EXPECT_EQ(getString(background, "picture-uri-dark"),
                  "file:///usr/share/backgrounds/dark.png");
        EXPECT_EQ(getString(background, "picture-options"), "zoom");
        EXPECT_EQ(getString(background, "primary-color"), "#112233");
        EXPECT_EQ(getString(background, "color-shading-type"), "vertical");
    }
    std::filesystem::path recordFile = testHome / "desktop-restore.json";
    Screen first{"HDMI-1", std::nullopt, "HDMI-1"};
    Screen second{"DP-2", std::nullopt, "DP-2"};
    PictureOptions live{ImageScaling::AxesIndependently, true,
                        Color::srgb(0x14 / 255.0, 0x21 / 255.0, 0x3D / 255.0)};
};

TEST_F(GSettingsPicturesTest, GoingLiveSetsOnePictureStretchedOnTheFillColour) {
    GSettingsPictures pictures(gnomeBackground(), std::make_shared<RestoreRecord>(recordFile));
    EXPECT_EQ(pictures.desktopImagePath(first).valueOr(std::nullopt),
              "/usr/share/backgrounds/light.png");
    for (const Screen& screen : {first, second})
        ASSERT_TRUE(pictures.setDesktopImage(screen, "/tmp/my backdrop.png", live).ok());

    EXPECT_EQ(getString(background, "picture-uri"), "file:///tmp/my%20backdrop.png");
    EXPECT_EQ(getString(background, "picture-uri-dark"), "file:///tmp/my%20backdrop.png");
    EXPECT_EQ(getString(background, "picture-options"), "stretched");
    EXPECT_EQ(getString(background, "primary-color"), "#14213D");
    EXPECT_EQ(getString(background, "color-shading-type"), "solid");
    EXPECT_EQ(pictures.desktopImagePath(second).valueOr(std::nullopt), "/tmp/my backdrop.png");
    EXPECT_TRUE(std::filesystem::exists(recordFile));
}

TEST_F(GSettingsPicturesTest, EndingLiveAfterARestartPutsEverythingBack) {
    {
        GSettingsPictures pictures(gnomeBackground(), std::make_shared<RestoreRecord>(recordFile));
        ASSERT_TRUE(pictures.setDesktopImage(first, "/tmp/backdrop.png", live).ok());
        // A colour change while live: the user's values stay the ones kept.
        live.fillColor = Color::srgb(0, 0, 0);
        ASSERT_TRUE(pictures.setDesktopImage(first, "/tmp/backdrop-2.png", live).ok());
    }
    GSettingsPictures restarted(gnomeBackground(), std::make_shared<RestoreRecord>(recordFile));
    for (const Screen& screen : {first, second})
        ASSERT_TRUE(
            restarted.setDesktopImage(screen, "/usr/share/backgrounds/light.png", std::nullopt)
                .ok());
    expectUsersSettings();
    EXPECT_FALSE(std::filesystem::exists(recordFile));
}

TEST_F(GSettingsPicturesTest, WithoutARecordTheSavedPictureServesBothStyles) {
    GSettingsPictures pictures(gnomeBackground(), std::make_shared<RestoreRecord>(recordFile));
    ASSERT_TRUE(pictures.setDesktopImage(first, "/tmp/backdrop.png", live).ok());
    std::filesystem::remove(recordFile);
    ASSERT_TRUE(
        pictures.setDesktopImage(first, "/usr/share/backgrounds/light.png", std::nullopt).ok());
    EXPECT_EQ(getString(background, "picture-uri"), "file:///usr/share/backgrounds/light.png");
    EXPECT_EQ(getString(background, "picture-uri-dark"), "file:///usr/share/backgrounds/light.png");
}

TEST_F(GSettingsPicturesTest, NothingChangesWhenTheRecordCannotBeKept) {
    GSettingsPictures pictures(gnomeBackground(), std::make_shared<RestoreRecord>(std::nullopt));
    EXPECT_FALSE(pictures.setDesktopImage(first, "/tmp/backdrop.png", live).ok());
    expectUsersSettings();
}

TEST(GSettingsSchemaTest, AnUnknownSchemaIsReportedMissing) {
    EXPECT_FALSE(hasSchema("org.ondrala.no-such-schema"));
}

} // namespace
} // namespace ondrala::linux_desktop

int main(int argc, char** argv) {
    // GIO picks its settings backend once, at first use: point it at a
    // keyfile in a directory of our own before anything touches GSettings.
    char pattern[] = "/tmp/ondrala-gsettings-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr)
        return 1;
    ondrala::linux_desktop::testHome = made;
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CONFIG_HOME", made, 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(ondrala::linux_desktop::testHome);
    return result;
}
