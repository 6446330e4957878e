// Do-not-disturb of the GSettings families on the keyfile backend: set while
// live and the user's own value back exactly, absent included. Cinnamon's and
// MATE's schemas come with their notification daemons; the test brings small
// stand-ins with the same ids and keys (see main in GSettingsPicturesTest).
#include "platform/linux/desktop/common/DesktopFamilies.h"
#include "platform/linux/desktop/gnome/GSettingsPictures.h"
#include "platform/linux/desktop/gnome/GSettingsSettings.h"
#include "session/RestoreJournal.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace ondrala::linux_desktop {

extern std::filesystem::path testHome;

namespace {

// The user's value of a boolean key; nullopt while it is at its default.
std::optional<bool> userValue(const std::string& schema, const std::string& key) {
    GSettings* settings = g_settings_new(schema.c_str());
    GVariant* user = g_settings_get_user_value(settings, key.c_str());
    std::optional<bool> result;
    if (user != nullptr) {
        result = g_variant_get_boolean(user);
        g_variant_unref(user);
    }
    g_object_unref(settings);
    return result;
}

void setUserValue(const std::string& schema, const std::string& key, std::optional<bool> value) {
    GSettings* settings = g_settings_new(schema.c_str());
    if (value)
        g_settings_set_boolean(settings, key.c_str(), *value);
    else
        g_settings_reset(settings, key.c_str());
    g_settings_sync();
    g_object_unref(settings);
}

struct FamilyCase {
    const char* session;
    SettingAddress address;
    bool silenced;
};

TEST(GSettingsSilence, EachFamilysDoNotDisturbIsSetAndItsUsersValueComesBackExactly) {
    const FamilyCase cases[] = {
        {"GNOME", {"gsettings", "org.gnome.desktop.notifications", "show-banners"}, false},
        {"X-Cinnamon",
         {"gsettings", "org.cinnamon.desktop.notifications", "display-notifications"},
         false},
        {"MATE", {"gsettings", "org.mate.NotificationDaemon", "do-not-disturb"}, true},
    };
    const auto journalFile = testHome / "silence-journal.json";
    GSettingsSettings settings;
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.session);
        ASSERT_TRUE(hasSchema(c.address.group)) << "the schema or its stand-in is installed";
        const DesktopFamilyServices services =
            descriptorFor(c.session).start({std::nullopt, nullptr, ":0", c.session, nullptr});
        const auto* silenced = std::get_if<SettingChange>(&services.capabilities.silence);
        ASSERT_TRUE(silenced);
        ASSERT_EQ(*silenced, (SettingChange{c.address, c.silenced}));

        for (const std::optional<bool> before :
             {std::optional<bool>{}, std::optional<bool>{true}, std::optional<bool>{false}}) {
            SCOPED_TRACE(before ? (*before ? "true" : "false") : "absent");
            setUserValue(c.address.group, c.address.key, before);
            RestoreJournal journal(settings, [&] { return std::optional(journalFile); });
            ASSERT_TRUE(journal.apply({*silenced}));
            EXPECT_EQ(userValue(c.address.group, c.address.key), c.silenced);

            // Ended by a later run, as after a crash.
            RestoreJournal restarted(settings, [&] { return std::optional(journalFile); });
            ASSERT_TRUE(restarted.restore());
            EXPECT_EQ(userValue(c.address.group, c.address.key), before);
            EXPECT_FALSE(std::filesystem::exists(journalFile));
        }
    }
}

} // namespace
} // namespace ondrala::linux_desktop
