// GSettings pictures on the keyfile backend, in a home of the test's own.
#include "platform/linux/desktop/gnome/GSettingsPictures.h"
#include "platform/linux/desktop/gnome/GSettingsSettings.h"
#include "session/RestoreJournal.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ondrala::linux_desktop {

// Outside the unnamed namespace so that the other GSettings tests can declare it extern. It is
// empty until main fills it, so it may be read only once the tests run, as the fixtures do when
// gtest constructs them.
std::filesystem::path testHome;

namespace {

std::string getString(const char* schema, const char* key) {
    GSettings* settings = g_settings_new(schema);
    gchar* value = g_settings_get_string(settings, key);
    // The string is copied before g_free, since g_settings_get_string hands its buffer over to the
    // caller.
    std::string result = value;
    g_free(value);
    g_object_unref(settings);
    return result;
}

// Returns nothing because ASSERT_TRUE leaves the function with a plain return. The sync waits
// until the write has reached the backend, so that the code under test starts from the stored
// value.
void setString(const char* schema, const char* key, const char* value) {
    GSettings* settings = g_settings_new(schema);
    ASSERT_TRUE(g_settings_set_string(settings, key, value));
    g_settings_sync();
    g_object_unref(settings);
}

const char* const background = "org.gnome.desktop.background";

// Every test starts from the same five user values, each different from what going live writes, so
// a key that was not put back shows up. gtest builds a new fixture for each test, which also gives
// each its own journal object and a fresh copy of the live options.
class GSettingsPicturesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // This has to come before the first setString: g_settings_new ends the whole process when
        // a schema is not installed, so the check cannot be left to the calls themselves.
        if (!hasSchema(background))
            GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
        // The path is the same in every test, so a journal left by a failed test would otherwise
        // be taken for this one's.
        std::filesystem::remove(journalFile);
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
    // Both screens' changes, as going live asks for them.
    std::vector<SettingChange> changes(const GSettingsPictures& pictures, const std::string& path) {
        std::vector<SettingChange> all;
        // The changes of both screens go into one list, so the journal gets them in a single
        // apply. A screen that fails is reported and skipped; ASSERT cannot be used here because
        // the function returns a value.
        for (const Screen& screen : {first, second}) {
            auto screenChanges = pictures.backdropChanges(screen, path, live);
            EXPECT_TRUE(screenChanges) << screenChanges.description();
            if (screenChanges)
                all.insert(all.end(), screenChanges->begin(), screenChanges->end());
        }
        return all;
    }
    std::filesystem::path journalFile = testHome / "restore-journal.json";
    GSettingsSettings settings;
    // Declared after settings, which it refers to, as members are built in the order of
    // declaration. The path is asked for through a function, and an empty answer means there is
    // nowhere to keep the journal.
    RestoreJournal journal{settings, [this] { return std::optional(journalFile); }};
    Screen first{"HDMI-1", std::nullopt, "HDMI-1"};
    Screen second{"DP-2", std::nullopt, "DP-2"};
    // The colour is written as bytes over 255 so that it comes back exactly as #14213D in the
    // schema's text form.
    PictureOptions live{ImageScaling::AxesIndependently, true,
                        Color::srgb(0x14 / 255.0, 0x21 / 255.0, 0x3D / 255.0)};
};

// Whoever draws the picture follows the schema's change events: going live
// and ending live must each be one change, not one per key (MATE's daemon
// starts a cross-fade per change; overlapping ones can end on the old
// picture).
TEST_F(GSettingsPicturesTest, GoingLiveAndEndingLiveAreEachOneChangeOfTheSchema) {
    struct Seen {
        int events = 0;
        int keys = 0;
    } seen;
    GSettings* watcher = g_settings_new(background);
    // The plus turns the lambda into the plain function pointer that GObject needs, so it can
    // capture nothing and gets its counters through the data pointer. n is the number of keys in
    // one event. Returning FALSE lets GSettings go on with its usual handling of the event.
    g_signal_connect(watcher, "change-event",
                     G_CALLBACK(+[](GSettings*, GQuark*, gint n, gpointer data) -> gboolean {
                         auto* s = static_cast<Seen*>(data);
                         ++s->events;
                         s->keys += n;
                         return FALSE;
                     }),
                     &seen);
    // Change events are delivered through the main context, which nothing else runs in this test.
    // This runs it without blocking until nothing is pending, so the counts are read only after
    // the events have arrived.
    const auto settle = [] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    };
    settle();
    GSettingsPictures pictures(gnomeBackground());
    ASSERT_TRUE(journal.apply(changes(pictures, "/tmp/backdrop.png")));
    settle();
    EXPECT_EQ(seen.events, 1);
    // One event with several keys is what shows a batch: keys written one by one would arrive as
    // several events.
    EXPECT_GE(seen.keys, 4);

    // Counting starts again, so that ending live is measured apart from going live.
    seen = {};
    ASSERT_TRUE(journal.restore());
    settle();
    EXPECT_EQ(seen.events, 1);
    EXPECT_GE(seen.keys, 4);
    expectUsersSettings();
    g_object_unref(watcher);
}

TEST_F(GSettingsPicturesTest, GoingLiveSetsOnePictureStretchedOnTheFillColour) {
    GSettingsPictures pictures(gnomeBackground());
    EXPECT_EQ(pictures.desktopImagePath(first).valueOr(std::nullopt),
              "/usr/share/backgrounds/light.png");
    ASSERT_TRUE(journal.apply(changes(pictures, "/tmp/my backdrop.png")));

    // The setting holds a URI, so the space in the path becomes %20. desktopImagePath below has to
    // undo this and give the plain path back.
    EXPECT_EQ(getString(background, "picture-uri"), "file:///tmp/my%20backdrop.png");
    EXPECT_EQ(getString(background, "picture-uri-dark"), "file:///tmp/my%20backdrop.png");
    EXPECT_EQ(getString(background, "picture-options"), "stretched");
    EXPECT_EQ(getString(background, "primary-color"), "#14213D");
    EXPECT_EQ(getString(background, "color-shading-type"), "solid");
    EXPECT_EQ(pictures.desktopImagePath(second).valueOr(std::nullopt), "/tmp/my backdrop.png");
    // The journal stays on disk while live, since it is what a later run needs to put the settings
    // back.
    EXPECT_TRUE(std::filesystem::exists(journalFile));
}

TEST_F(GSettingsPicturesTest, EndingLiveAfterARestartPutsEverythingBack) {
    {
        GSettingsPictures pictures(gnomeBackground());
        ASSERT_TRUE(journal.apply(changes(pictures, "/tmp/backdrop.png")));
        // A colour change while live: the user's values stay the ones kept.
        live.fillColor = Color::srgb(0, 0, 0);
        // By now the schema holds the program's own values. If this second apply kept those as the
        // ones to restore, primary-color would come back as #14213D instead of #112233.
        ASSERT_TRUE(journal.apply(changes(pictures, "/tmp/backdrop-2.png")));
    }
    // New objects on the same file stand for a new run: whatever is restored must come from the
    // journal on disk, not from the first journal's memory.
    GSettingsSettings restartedSettings;
    RestoreJournal restarted(restartedSettings, [this] { return std::optional(journalFile); });
    ASSERT_TRUE(restarted.restore());
    expectUsersSettings();
    EXPECT_FALSE(std::filesystem::exists(journalFile));
}

// A key at its default comes back by a reset: it follows the default again.
TEST_F(GSettingsPicturesTest, AKeyAtItsDefaultIsResetNotWritten) {
    GSettings* settings = g_settings_new(background);
    // SetUp has given this key a value, so it is taken away again to bring the key back to its
    // default.
    g_settings_reset(settings, "primary-color");
    g_settings_sync();
    GSettingsPictures pictures(gnomeBackground());
    ASSERT_TRUE(journal.apply(changes(pictures, "/tmp/backdrop.png")));
    ASSERT_TRUE(journal.restore());
    // Reading the key normally would give the default's value either way. Only the user value
    // tells a reset from a default written out as a setting, and it is null after a reset.
    GVariant* user = g_settings_get_user_value(settings, "primary-color");
    EXPECT_EQ(user, nullptr) << "still at its default";
    if (user != nullptr)
        g_variant_unref(user);
    g_object_unref(settings);
}

// What an earlier version kept (GVariant text) comes back through the journal.
TEST_F(GSettingsPicturesTest, AnEarlierVersionsRecordComesBack) {
    GSettingsPictures pictures(gnomeBackground());
    ASSERT_TRUE(journal.apply(changes(pictures, "/tmp/backdrop.png")));
    std::filesystem::remove(journalFile); // as an earlier version left it
    // Only these two keys are handed over, so only they are checked below. The single quotes
    // inside the text belong to GVariant's notation for a string.
    ASSERT_TRUE(journal.adopt(
        {{{"gsettings", background, "picture-uri-dark"},
          SettingValue{{"gvariant", "'file:///usr/share/backgrounds/dark.png'"}}},
         {{"gsettings", background, "picture-options"}, SettingValue{{"gvariant", "'zoom'"}}}}));
    ASSERT_TRUE(journal.restore());
    EXPECT_EQ(getString(background, "picture-uri-dark"), "file:///usr/share/backgrounds/dark.png");
    EXPECT_EQ(getString(background, "picture-options"), "zoom");
}

TEST_F(GSettingsPicturesTest, NothingChangesWhenTheJournalCannotBeKept) {
    GSettingsPictures pictures(gnomeBackground());
    // With no path to keep a journal in, apply has to fail before it writes the first setting, or
    // the user's values would be lost.
    RestoreJournal nowhere(settings, [] { return std::optional<std::filesystem::path>(); });
    EXPECT_FALSE(nowhere.apply(changes(pictures, "/tmp/backdrop.png")));
    expectUsersSettings();
}

TEST(GSettingsSchemaTest, AnUnknownSchemaIsReportedMissing) {
    EXPECT_FALSE(hasSchema("org.ondrala.no-such-schema"));
}

} // namespace
} // namespace ondrala::linux_desktop

namespace {

// Stand-ins for schemas of other desktops' notification daemons and of
// nemo's desktop, with their ids, paths and keys (nemo 5.6's), compiled into
// a directory GIO searches first.
bool installSchemaStandIns(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the compiler below reads it.
    std::ofstream(dir / "ondrala-test-notifications.gschema.xml") << R"(<schemalist>
  <schema id="org.cinnamon.desktop.notifications" path="/org/cinnamon/desktop/notifications/">
    <key type="b" name="display-notifications"><default>true</default></key>
  </schema>
  <schema id="org.mate.NotificationDaemon" path="/org/mate/notification-daemon/">
    <key name="do-not-disturb" type="b"><default>false</default></key>
  </schema>
  <schema id="org.nemo.desktop" path="/org/nemo/desktop/">
    <key name="desktop-layout" type="s"><default>'true::false'</default></key>
    <key name="show-desktop-icons" type="b"><default>true</default></key>
  </schema>
</schemalist>
)";
    // The tool is looked up on PATH. If it is missing or rejects the XML, the status is not zero
    // and main stops before any test runs.
    const std::string compile = "glib-compile-schemas '" + dir.string() + "'";
    return std::system(compile.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    // GIO picks its settings backend once, at first use: point it at a
    // keyfile in a directory of our own before anything touches GSettings.
    char pattern[] = "/tmp/ondrala-gsettings-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so the pattern must be a writable array
    // and not a pointer to a literal.
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr)
        return 1;
    ondrala::linux_desktop::testHome = made;
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CONFIG_HOME", made, 1);
    const auto schemas = ondrala::linux_desktop::testHome / "schemas";
    if (!installSchemaStandIns(schemas))
        return 1;
    ::setenv("GSETTINGS_SCHEMA_DIR", schemas.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    // The result is held so that the home, with its settings, journals and schemas, can be removed
    // before the program ends.
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(ondrala::linux_desktop::testHome);
    return result;
}
