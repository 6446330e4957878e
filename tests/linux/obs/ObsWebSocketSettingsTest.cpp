// OBS's global.ini, read as OBS reads it.
#include "platform/linux/obs/ObsWebSocketSettings.h"

#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace ondrala::linux_obs {
namespace {

using Availability = ObsWebSocketSettings::Availability;

// One ini text and the settings it must parse to. The name becomes the suffix of the generated
// test's name, so GoogleTest needs it unique and made of letters, digits or underscores, without
// spaces or dashes.
struct IniCase {
    const char* name;
    const char* text;
    ObsWebSocketSettings expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IniCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const IniCase& c, std::ostream* out) {
    *out << c.name;
}

// The password has two distinct "nothing" values: std::nullopt when authentication is off, and an
// empty string when it is on but no password was written. A section holding just
// ServerEnabled=true expects the empty string, because authentication counts as on unless the file
// says otherwise.
ObsWebSocketSettings enabled(std::uint16_t port, std::optional<std::string> password) {
    return {Availability::Enabled, port, std::move(password)};
}
// A server that is off still reports the default port, and no password even if the file holds one,
// as the FreshConfig case does.
const ObsWebSocketSettings serverOff{Availability::ServerOff, 4455, std::nullopt};

// Empty, since the parser works on text alone and needs no set-up. The parameterized cases run as
// the suite Cases/ObsIni, apart from the plain TEST that also uses the name ObsIni.
class ObsIni : public ::testing::TestWithParam<IniCase> {};

TEST_P(ObsIni, ReadsTheServerSettings) {
    const IniCase& c = GetParam();
    const ObsWebSocketSettings settings = parseObsWebSocketSettings(c.text);
    // Compared field by field, so that a failure names the field that differs; EXPECT lets the
    // remaining fields be checked too.
    EXPECT_EQ(settings.availability, c.expected.availability);
    // Checked for switched-off servers as well, so an expected value needs a port in every case.
    EXPECT_EQ(settings.port, c.expected.port);
    // As optionals, std::nullopt and an empty string are unequal, which keeps "no authentication"
    // apart from "no password written".
    EXPECT_EQ(settings.password, c.expected.password);
}

// Port values that do not fit fall back to 4455: 0 and 70000 both do, being outside 1 to 65535,
// while 0x1157 is read as 4439. With repeated keys the first value counts, even across a repeated
// section header, so 4481 beats 4482 and 4483. The lambda at the end turns a case's name into the
// test's name, for example Cases/ObsIni.ReadsTheServerSettings/PortZero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObsIni,
    ::testing::Values(
        // What OBS 29 writes after "Enable WebSocket server" without authentication.
        IniCase{"NoAuthentication",
                "[General]\nFirstRun=true\n\n[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\n"
                "ServerPort=4455\nAlertsEnabled=false\nAuthRequired=false\nServerPassword=\n",
                enabled(4455, std::nullopt)},
        IniCase{"PasswordAndPort",
                "[OBSWebSocket]\nServerEnabled=true\nServerPort=4460\nAuthRequired=true\n"
                "ServerPassword=s3cret-Pw\n",
                enabled(4460, "s3cret-Pw")},
        // A fresh OBS: a generated password, the server off.
        IniCase{"FreshConfig",
                "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=false\nServerPort=4455\n"
                "AuthRequired=true\nServerPassword=Zq6bBvA6jJr3Ww7R\n",
                serverOff},
        IniCase{"NoSection", "[General]\nFirstRun=true\n", serverOff},
        IniCase{"EmptyFile", "", serverOff},
        IniCase{"KeysOfAnotherSection", "[General]\nServerEnabled=true\n[OBSWebSocket]\n",
                serverOff},
        IniCase{"KeyBeforeAnySection", "ServerEnabled=true\n[OBSWebSocket]\n", serverOff},
        // The plugin's defaults for keys it has not written.
        IniCase{"OnlyEnabled", "[OBSWebSocket]\nServerEnabled=true\n", enabled(4455, "")},
        IniCase{"AuthenticationWithoutPassword",
                "[OBSWebSocket]\nServerEnabled=true\nAuthRequired=true\n", enabled(4455, "")},
        IniCase{"PasswordIgnoredWithoutAuthentication",
                "[OBSWebSocket]\nServerEnabled=true\nAuthRequired=false\nServerPassword=pw\n",
                enabled(4455, std::nullopt)},
        // Booleans: "true" in any case, or a number other than 0.
        IniCase{"EnabledUpperCase", "[OBSWebSocket]\nServerEnabled=TRUE\nAuthRequired=false\n",
                enabled(4455, std::nullopt)},
        IniCase{"EnabledAsNumber", "[OBSWebSocket]\nServerEnabled=1\nAuthRequired=0\n",
                enabled(4455, std::nullopt)},
        IniCase{"EnabledAsWord", "[OBSWebSocket]\nServerEnabled=yes\n", serverOff},
        IniCase{"NamesWithoutCase",
                "[obswebsocket]\nserverenabled=true\nSERVERPORT=4470\nauthrequired=false\n",
                enabled(4470, std::nullopt)},
        IniCase{"SpacesAndCarriageReturns",
                "  [ OBSWebSocket ]  \r\n ServerEnabled = true \r\nServerPort =\t4471\r\n"
                "AuthRequired= true\r\nServerPassword =  pass word  \r\n",
                enabled(4471, "pass word")},
        IniCase{"Comment", "[OBSWebSocket]\nServerEnabled=true\n# AuthRequired=false\n",
                enabled(4455, "")},
        IniCase{"FirstValueWins",
                "[OBSWebSocket]\nServerEnabled=true\nServerPort=4481\nServerPort=4482\n"
                "AuthRequired=false\n[OBSWebSocket]\nServerPort=4483\n",
                enabled(4481, std::nullopt)},
        IniCase{"EmptyValueIsAbsent",
                "[OBSWebSocket]\nServerEnabled=true\nServerPort=\nAuthRequired=false\n",
                enabled(4455, std::nullopt)},
        IniCase{"PortZero", "[OBSWebSocket]\nServerEnabled=true\nServerPort=0\nAuthRequired=0\n",
                enabled(4455, std::nullopt)},
        IniCase{"PortTooLarge",
                "[OBSWebSocket]\nServerEnabled=true\nServerPort=70000\nAuthRequired=0\n",
                enabled(4455, std::nullopt)},
        IniCase{"PortHexadecimal",
                "[OBSWebSocket]\nServerEnabled=true\nServerPort=0x1157\nAuthRequired=0\n",
                enabled(0x1157, std::nullopt)},
        // Characters other ini dialects read as lists, quotes, comments or escapes.
        IniCase{"PasswordWithPunctuation",
                "[OBSWebSocket]\nServerEnabled=true\nAuthRequired=true\n"
                "ServerPassword=a,b;c\"d\"#e=f@ByteArray(g)\n",
                enabled(4455, "a,b;c\"d\"#e=f@ByteArray(g)")},
        // OBS writes '\' as "\\" and a line break as "\n".
        IniCase{"PasswordWithEscapes",
                "[OBSWebSocket]\nServerEnabled=true\nAuthRequired=true\n"
                "ServerPassword=back\\\\slash\\nnext\n",
                enabled(4455, "back\\slash\nnext")},
        IniCase{"PasswordWithUtf8",
                "[OBSWebSocket]\nServerEnabled=true\nServerPassword=p\xc3\xa4ss\n",
                enabled(4455, "p\xc3\xa4ss")},
        // OBS stops reading at a section without a name.
        IniCase{"NamelessSectionEndsTheFile", "[]\n[OBSWebSocket]\nServerEnabled=true\n",
                serverOff}),
    [](const auto& info) { return std::string(info.param.name); });

// OBS 30 moves the section's keys out and leaves its header.
TEST(ObsIni, HoldsSettingsWhileTheSectionHasAKey) {
    // Pairs of a text and whether it holds settings. A key counts when it stands in the
    // OBSWebSocket section, in any letter case, is one the plugin uses and has a value:
    // FirstLoad=false is enough, but an empty ServerEnabled=, a commented line or the foreign key
    // Other=1 is not.
    const std::pair<const char*, bool> cases[] = {
        {"[OBSWebSocket]\nServerEnabled=true\n", true},
        {"[OBSWebSocket]\nFirstLoad=false\n", true},
        {"[obswebsocket]\nserverpassword=pw\n", true},
        {"[General]\nFirstRun=true\n\n[OBSWebSocket]\n", false},
        {"[OBSWebSocket]\nServerEnabled=\n", false},
        {"[OBSWebSocket]\n# ServerEnabled=true\nOther=1\n", false},
        {"[General]\nServerEnabled=true\n[OBSWebSocket]\n", false},
        {"", false},
    };
    // The ini text is streamed into the message, as these cases have no name to tell them apart.
    for (const auto& [text, holds] : cases)
        EXPECT_EQ(holdsObsWebSocketSettings(text), holds) << text;
}

// NoSettings is a different answer from ServerOff: an existing but empty text parses to ServerOff,
// and only the absent file tells that there is nothing to read. The obs-studio folder is absent
// here too, so a missing parent must not be a different kind of failure.
TEST(ObsIniFile, MissingFileMeansObsNeverRan) {
    testing::TempDir dir;
    EXPECT_EQ(readObsWebSocketSettings(dir.path() / "obs-studio" / "global.ini").availability,
              Availability::NoSettings);
}

TEST(ObsIniFile, ReadsTheFile) {
    testing::TempDir dir;
    const auto file = dir.path() / "global.ini";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before it is read below.
    std::ofstream(file) << "[OBSWebSocket]\nServerEnabled=true\nServerPort=4490\n"
                           "AuthRequired=true\nServerPassword=pw\n";
    // Compares whole settings, so this relies on their equality operator covering what the test is
    // meant to check.
    EXPECT_EQ(readObsWebSocketSettings(file), enabled(4490, "pw"));
}

// A set of environment variables and the path to global.ini that follows from them.
struct PathCase {
    const char* name;
    // A variable left out of the map is unset, which the lookup reports as a null pointer, the way
    // getenv does.
    std::map<std::string, std::string> environment;
    // std::nullopt when the variables give no folder to look in.
    std::optional<std::filesystem::path> expected;
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class ObsIniPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ObsIniPath, FollowsTheConfigurationHome) {
    const PathCase& c = GetParam();
    // The lookup is passed in, so the test neither reads nor changes the real environment. The
    // returned pointers point into the strings of the case's map, which outlives the call.
    const auto path = obsGlobalIniPath([&](const char* name) -> const char* {
        const auto it = c.environment.find(name);
        return it == c.environment.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(path, c.expected);
}

// An absolute XDG_CONFIG_HOME wins over HOME. The relative value "cfg" is skipped as if unset,
// which leads back to .config under HOME, and with neither variable there is no path.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObsIniPath,
    ::testing::Values(PathCase{"ConfigHome",
                               {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}},
                               "/cfg/obs-studio/global.ini"},
                      PathCase{
                          "Home", {{"HOME", "/home/u"}}, "/home/u/.config/obs-studio/global.ini"},
                      PathCase{"RelativeConfigHomeIgnored",
                               {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}},
                               "/home/u/.config/obs-studio/global.ini"},
                      PathCase{"NoHome", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ondrala::linux_obs
