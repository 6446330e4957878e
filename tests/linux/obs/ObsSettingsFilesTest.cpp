// OBS 30's config.json, and which of OBS's files and installs the settings
// come from, on the real file system.
#include "platform/linux/obs/ObsSettingsFiles.h"
#include "platform/linux/obs/ObsWebSocketConfigJson.h"

#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace ondrala::linux_obs {
namespace {

using Availability = ObsWebSocketSettings::Availability;

// A null password stands for authentication switched off, an empty one for authentication on with
// no password stored. The two must stay apart: {"server_enabled": true} alone expects "", while
// "auth_required": false expects std::nullopt even when the file holds "pw".
ObsWebSocketSettings enabled(std::uint16_t port, std::optional<std::string> password) {
    return {Availability::Enabled, port, std::move(password)};
}
// An off server is expected with port 4455 and no password whatever the file says. FreshProfile
// has a password in its text and Obs30ServerOff has port 4457, yet both are compared with this
// value.
const ObsWebSocketSettings serverOff{Availability::ServerOff, 4455, std::nullopt};
// Expected when neither file exists, or when there are no folders to look in. A global.ini that
// exists but holds no server settings expects serverOff instead.
const ObsWebSocketSettings noSettings{};

// The name becomes part of the test's name, so it has to be unique within its table and made of
// letters and digits, without spaces or dashes.
struct JsonCase {
    const char* name;
    const char* text;
    ObsWebSocketSettings expected;
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of the type.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const JsonCase& c, std::ostream* out) {
    *out << c.name;
}

class ObsConfigJson : public ::testing::TestWithParam<JsonCase> {};

// The whole struct is compared, so a case about one key also pins the port and the password that
// come with it.
TEST_P(ObsConfigJson, ReadsTheServerSettingsAsThePluginDoes) {
    EXPECT_EQ(parseObsWebSocketConfigJson(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObsConfigJson,
    ::testing::Values(
        // What OBS 30.2 wrote on a fresh profile: the server off.
        JsonCase{"FreshProfile",
                 R"({"alerts_enabled": false, "auth_required": true, "first_load": false,
                     "server_enabled": false, "server_password": "Zq6bBvA6jJr3Ww7R",
                     "server_port": 4455})",
                 serverOff},
        JsonCase{"Enabled",
                 R"({"auth_required": true, "server_enabled": true,
                     "server_password": "s3cret-Pw", "server_port": 4456})",
                 enabled(4456, "s3cret-Pw")},
        JsonCase{"NoAuthentication",
                 R"({"auth_required": false, "server_enabled": true, "server_password": "pw",
                     "server_port": 4460})",
                 enabled(4460, std::nullopt)},
        // The plugin's defaults for keys it has not written.
        JsonCase{"OnlyEnabled", R"({"server_enabled": true})", enabled(4455, "")},
        JsonCase{"EmptyObject", "{}", serverOff},
        // Unreadable: OBS starts with its defaults, the server off.
        JsonCase{"Empty", "", serverOff},
        JsonCase{"Malformed", R"({"server_enabled": true, "server_port": )", serverOff},
        JsonCase{"TrailingGarbage", R"({"server_enabled": true} x)", serverOff},
        JsonCase{"NotAnObject", R"([{"server_enabled": true}])", serverOff},
        // A key of the wrong type keeps the plugin's default for it.
        JsonCase{"EnabledAsString", R"({"server_enabled": "true"})", serverOff},
        JsonCase{"EnabledAsNumber", R"({"server_enabled": 1})", serverOff},
        JsonCase{"PortAsString",
                 R"({"server_enabled": true, "auth_required": false, "server_port": "4470"})",
                 enabled(4455, std::nullopt)},
        JsonCase{"PortWithFraction",
                 R"({"server_enabled": true, "auth_required": false, "server_port": 4470.0})",
                 enabled(4455, std::nullopt)},
        JsonCase{"PortNegative",
                 R"({"server_enabled": true, "auth_required": false, "server_port": -4470})",
                 enabled(4455, std::nullopt)},
        // Kept in 16 bits by the plugin: it listens on 70000 - 65536.
        JsonCase{"PortTooLarge",
                 R"({"server_enabled": true, "auth_required": false, "server_port": 70000})",
                 enabled(4464, std::nullopt)},
        JsonCase{"PortZero",
                 R"({"server_enabled": true, "auth_required": false, "server_port": 0})",
                 enabled(4455, std::nullopt)},
        JsonCase{"AuthenticationAsString",
                 R"({"server_enabled": true, "auth_required": "false",
                     "server_password": "pw"})",
                 enabled(4455, "pw")},
        JsonCase{"PasswordAsNumber",
                 R"({"server_enabled": true, "auth_required": true, "server_password": 1234})",
                 enabled(4455, "")},
        // JSON's escapes, and characters an ini would treat specially.
        // A JSON parse error: the file counts as empty.
        JsonCase{"InvalidUtf8", "{\"server_enabled\": true, \"server_password\": \"\xff\"}",
                 serverOff},
        JsonCase{"ByteOrderMark",
                 "\xef\xbb\xbf{\"server_enabled\": true, \"auth_required\": false}",
                 enabled(4455, std::nullopt)},
        JsonCase{"PasswordWithEscapesAndUtf8",
                 R"({"server_enabled": true, "server_password": "a\"b\\c\u00e4;#,=d"})",
                 enabled(4455, "a\"b\\c\xc3\xa4;#,=d")}),
    [](const auto& info) { return std::string(info.param.name); });

void write(const std::filesystem::path& file, const std::string& text) {
    // A file stream does not create missing folders, so they are made first. Folders that exist
    // already are no error.
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the caller reads it or sets the file's time.
    std::ofstream(file) << text;
}

const char* const emptySection = "[General]\nFirstRun=true\n\n[OBSWebSocket]\n";
// Port and password both differ from those in obs30Enabled (4456 against 4457), so a result shows
// which of the two files was read.
const char* const obs29Section =
    "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort=4456\n"
    "AlertsEnabled=false\nAuthRequired=true\nServerPassword=legacyPw123\n";
const char* const obs30Enabled =
    R"({"auth_required": true, "first_load": false, "server_enabled": true,
        "server_password": "newPw", "server_port": 4457})";

// A null text means that the file is not written at all, which is not the same as an empty file:
// with both null the install counts as never run.
struct InstallCase {
    const char* name;
    std::optional<std::string> globalIni;
    std::optional<std::string> configJson;
    ObsWebSocketSettings expected;
};

void PrintTo(const InstallCase& c, std::ostream* out) {
    *out << c.name;
}

class ObsInstall : public ::testing::TestWithParam<InstallCase> {};

// Each case gets a temporary folder of its own, so no file is left over from another. The folder
// "elsewhere" is never created, which also checks that a missing install listed first does not
// hide the one after it.
TEST_P(ObsInstall, ReadsTheFileThatObsStartsWith) {
    const InstallCase& c = GetParam();
    testing::TempDir dir;
    const auto settings = dir.path() / "obs-studio";
    if (c.globalIni)
        write(globalIniIn(settings), *c.globalIni);
    if (c.configJson)
        write(webSocketConfigJsonIn(settings), *c.configJson);
    EXPECT_EQ(readObsInstallSettings(settings), c.expected);
    // One install among the folders is read alike.
    EXPECT_EQ(readObsStudioSettings({dir.path() / "elsewhere", settings}), c.expected);
}

// In OneKeyIsEnough the only key says nothing about the server, yet it makes the section count.
// ServerEnabled then takes its default, off, although config.json has the server on at port 4457.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObsInstall,
    ::testing::Values(
        InstallCase{"NeverRan", std::nullopt, std::nullopt, noSettings},
        // OBS 28 and 29.
        InstallCase{"Obs29", obs29Section, std::nullopt, enabled(4456, "legacyPw123")},
        InstallCase{"Obs29ServerOff", "[OBSWebSocket]\nServerEnabled=false\n", std::nullopt,
                    serverOff},
        // OBS 30 after moving the section: its empty header does not count.
        InstallCase{"Obs30Migrated", emptySection, obs30Enabled, enabled(4457, "newPw")},
        InstallCase{"Obs30NoSection", "[General]\nFirstRun=true\n", obs30Enabled,
                    enabled(4457, "newPw")},
        InstallCase{"Obs30ConfigJsonAlone", std::nullopt, obs30Enabled, enabled(4457, "newPw")},
        InstallCase{"Obs30ServerOff", emptySection,
                    R"({"server_enabled": false, "server_port": 4457})", serverOff},
        // A section with keys wins: OBS 29 reads nothing else, and OBS 30
        // moves it over config.json at its next start.
        InstallCase{"SectionWithKeysOverConfigJson", obs29Section, obs30Enabled,
                    enabled(4456, "legacyPw123")},
        InstallCase{"OneKeyIsEnough", "[OBSWebSocket]\nAlertsEnabled=false\n", obs30Enabled,
                    serverOff},
        // OBS 30 without config.json yet: its defaults.
        InstallCase{"GlobalIniWithoutSettings", emptySection, std::nullopt, serverOff},
        InstallCase{"MalformedConfigJson", emptySection, "{\"server_enabled\": tru", serverOff}),
    [](const auto& info) { return std::string(info.param.name); });

// An install is as recent as the newer of its two files. Which install is read and which of its
// files is read are separate choices: in the first round global.ini makes the Flatpak the latest,
// but the settings come from its config.json, as its section is empty.
TEST(ObsInstalls, TheInstallWrittenLastIsRead) {
    testing::TempDir dir;
    const auto native = dir.path() / "config/obs-studio";
    const auto flatpak = dir.path() / "var/obs-studio";
    write(globalIniIn(native), obs29Section);
    write(globalIniIn(flatpak), emptySection);
    write(webSocketConfigJsonIn(flatpak), obs30Enabled);
    // Read once, so that equal ages give exactly equal times and the tie below is a real one. It
    // is the file clock, since last_write_time takes no other.
    const auto now = std::filesystem::file_time_type::clock::now();
    // The arguments are ages, so the smallest is the latest write. The times are set by hand
    // because files written one right after another may get the same time.
    const auto setTimes = [&](std::chrono::seconds nativeAge, std::chrono::seconds flatpakAge,
                              std::chrono::seconds flatpakJsonAge) {
        std::filesystem::last_write_time(globalIniIn(native), now - nativeAge);
        std::filesystem::last_write_time(globalIniIn(flatpak), now - flatpakAge);
        std::filesystem::last_write_time(webSocketConfigJsonIn(flatpak), now - flatpakJsonAge);
    };
    using std::chrono::seconds;
    // The Flatpak quit last.
    setTimes(seconds(60), seconds(10), seconds(100));
    EXPECT_EQ(readObsStudioSettings({native, flatpak}), enabled(4457, "newPw"));
    // The distribution's quit last.
    setTimes(seconds(10), seconds(60), seconds(100));
    EXPECT_EQ(readObsStudioSettings({native, flatpak}), enabled(4456, "legacyPw123"));
    // The server's settings saved in the Flatpak's dialog since.
    setTimes(seconds(10), seconds(60), seconds(5));
    // The ages are 10 for the native install and 60 and 5 for the Flatpak. Looking at global.ini
    // alone would pick the native one, so this fails if config.json's time is left out.
    EXPECT_EQ(readObsStudioSettings({native, flatpak}), enabled(4457, "newPw"));
    // A tie goes to the first.
    setTimes(seconds(10), seconds(10), seconds(10));
    EXPECT_EQ(readObsStudioSettings({native, flatpak}), enabled(4456, "legacyPw123"));
    // The same tie with the folders swapped gives the other install, so the order of the list
    // decides and not the path.
    EXPECT_EQ(readObsStudioSettings({flatpak, native}), enabled(4457, "newPw"));
    EXPECT_EQ(readObsStudioSettings({}), noSettings);
}

// A variable missing from the map is unset. The expected folders are compared in order, which
// matters because the first one wins a tie between installs.
struct DirectoriesCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<std::filesystem::path> expected;
};

void PrintTo(const DirectoriesCase& c, std::ostream* out) {
    *out << c.name;
}

class ObsDirectories : public ::testing::TestWithParam<DirectoriesCase> {};

TEST_P(ObsDirectories, AreTheDistributionsThenTheFlatpaks) {
    const DirectoriesCase& c = GetParam();
    // The pointer handed back points into the case's own map, which outlives the call.
    EXPECT_EQ(obsSettingsDirectories([&](const char* name) -> const char* {
                  const auto it = c.environment.find(name);
                  return it == c.environment.end() ? nullptr : it->second.c_str();
              }),
              c.expected);
}

// XDG_CONFIG_HOME replaces the first folder only. With HOME relative or unset no folder is
// expected at all, rather than one that would depend on the working directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObsDirectories,
    ::testing::Values(DirectoriesCase{"Home",
                                      {{"HOME", "/home/u"}},
                                      {"/home/u/.config/obs-studio",
                                       "/home/u/.var/app/com.obsproject.Studio/config/obs-studio"}},
                      // The sandbox's configuration home is its own, whatever the session's.
                      DirectoriesCase{"ConfigHome",
                                      {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}},
                                      {"/cfg/obs-studio",
                                       "/home/u/.var/app/com.obsproject.Studio/config/obs-studio"}},
                      DirectoriesCase{"RelativeHome", {{"HOME", "home/u"}}, {}},
                      DirectoriesCase{"NoHome", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ondrala::linux_obs
