/*
 * Checks the preference store against real files in a temporary directory, and the rules that find
 * its place from environment variables. Most tests put a file or an obstacle in place, open a
 * store on it, then compare what the store gives back with what is on disk. Damaged content must
 * read as empty and be kept aside at the next set, while a failed write must leave the value
 * unset.
 */
#include "app/JsonPreferenceStore.h"
#include "app/PreferenceValues.h"
#include "session/AtomicFile.h"
#include "session/XdgPaths.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

class JsonPreferenceStoreTest : public ::testing::Test {
  protected:
    // Two directories deep and not created in advance, so a store opened on a fresh `dir` has to
    // make them itself when it first saves.
    std::filesystem::path file() const {
        return dir.path() / "config" / "Ondrala" / "preferences.json";
    }
    void writeRaw(const std::string& text) {
        std::filesystem::create_directories(file().parent_path());
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before a store opens the file.
        std::ofstream(file()) << text;
    }
    TempDir dir;
};

} // namespace

TEST_F(JsonPreferenceStoreTest, GivesBackExactlyWhatWasStoredInALaterRun) {
    // One value of each plain type. 0.25 is exact in binary, so comparing with `==` is sound, and
    // the last text holds a slash, a backslash and a quote to test the escaping.
    const std::vector<std::pair<std::string, PreferenceValue>> values = {
        {"hideApps", false},
        {"blink", true},
        {"color", std::string("Deep Teal")},
        {"count", std::int64_t{-7}},
        {"ratio", 0.25},
        {"unicode", std::string("Grau \u00e9\u2014/\\\"")},
    };
    {
        // The inner scope destroys this store before the next one opens, so the values can only
        // come from the file.
        JsonPreferenceStore store(file());
        for (const auto& [key, value] : values)
            store.setObject(key, value);
    }
    JsonPreferenceStore nextRun(file());
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        EXPECT_EQ(nextRun.objectForKey(key), value);
    }
    EXPECT_EQ(nextRun.objectForKey("Blink"), std::nullopt) << "keys are case-sensitive";
    EXPECT_TRUE(nlohmann::json::parse(*readWholeFile(file())).is_object());
}

TEST_F(JsonPreferenceStoreTest, ASetReplacesAValueOfAnyTypeAndKeepsTheOthers) {
    // Only "hideApps" is set afterwards. The array under "blink" has no plain type and reads as
    // `OtherPreferenceValue`, and "extra" must survive the rewrite with its nested object whole.
    writeRaw(R"({"hideApps": "maybe", "blink": [1, 2], "extra": {"kept": true}})");
    JsonPreferenceStore store(file());
    store.setObject("hideApps", false);
    EXPECT_EQ(store.objectForKey("hideApps"), PreferenceValue{false});
    EXPECT_EQ(store.objectForKey("blink"), PreferenceValue{OtherPreferenceValue{}});
    const auto saved = nlohmann::json::parse(*readWholeFile(file()));
    EXPECT_EQ(saved.at("extra"), nlohmann::json::parse(R"({"kept": true})"));
}

TEST_F(JsonPreferenceStoreTest, EveryWrongTypeReadsAsTheDefault) {
    // A switch that holds no usable value reads as true. "big" is 2^64 - 1, too large for
    // `std::int64_t`, and a number read as text gives its digits.
    writeRaw(R"({"hideApps": null, "blink": [true], "hideIcons": {"a": 0}, "color": 12,
                 "big": 18446744073709551615})");
    JsonPreferenceStore store(file());
    EXPECT_TRUE(readSwitch(store.objectForKey("hideApps")));
    EXPECT_TRUE(readSwitch(store.objectForKey("blink")));
    EXPECT_TRUE(readSwitch(store.objectForKey("hideIcons")));
    EXPECT_EQ(readText(store.objectForKey("color")), "12");
    EXPECT_TRUE(readSwitch(store.objectForKey("big")));
}

TEST_F(JsonPreferenceStoreTest, ADamagedFileReadsEmptyAndIsKeptAsideOnTheNextSet) {
    // In turn: JSON cut short, an empty file, valid JSON that is not an object, and bytes that are
    // not UTF-8.
    for (const std::string damaged : {"{\"blink\": fal", "", "[false]", "\xff\xfe garbage"}) {
        SCOPED_TRACE("file '" + damaged + "'");
        // Clears the ".damaged" file of the round before, so that the check at the end can't find
        // an old one.
        std::filesystem::remove_all(file().parent_path());
        writeRaw(damaged);
        JsonPreferenceStore store(file());
        EXPECT_EQ(store.objectForKey("blink"), std::nullopt);
        store.setObject("blink", false);
        EXPECT_EQ(store.objectForKey("blink"), PreferenceValue{false});
        auto aside = file();
        aside += ".damaged";
        EXPECT_EQ(readWholeFile(aside), damaged) << "the user's old file is not lost";
    }
}

TEST_F(JsonPreferenceStoreTest, ADirectoryInPlaceOfTheFileReadsEmptyAndIsMovedAsideWhole) {
    // The directory has something in it, so the test can tell moving it aside whole from replacing
    // it with an empty one.
    std::filesystem::create_directories(file() / "someone's");
    JsonPreferenceStore store(file());
    EXPECT_EQ(store.objectForKey("blink"), std::nullopt);
    store.setObject("blink", false);
    EXPECT_EQ(store.objectForKey("blink"), PreferenceValue{false});
    auto aside = file();
    aside += ".damaged";
    EXPECT_TRUE(std::filesystem::is_directory(aside / "someone's"));
}

TEST_F(JsonPreferenceStoreTest, AStoreThatCannotBeWrittenKeepsNothingAndDoesNotCrash) {
    // A plain file where the directory should be.
    std::filesystem::create_directories(file().parent_path().parent_path());
    // The parent of the file is now itself a plain file, so creating anything below it fails
    // whatever rights the user running the test has.
    std::ofstream(file().parent_path()) << "in the way";
    JsonPreferenceStore store(file());
    store.setObject("blink", false); // reported on standard error
    // A value that could not be saved is not held in memory either, unlike in a store that was
    // given no path at all.
    EXPECT_EQ(store.objectForKey("blink"), std::nullopt);
}

TEST_F(JsonPreferenceStoreTest, WithoutAPlaceForTheFileValuesLastForTheRun) {
    JsonPreferenceStore store(std::nullopt);
    EXPECT_EQ(store.objectForKey("color"), std::nullopt);
    store.setObject("color", std::string("Navy"));
    EXPECT_EQ(store.objectForKey("color"), PreferenceValue{std::string("Navy")});
}

// An absolute XDG variable wins; an empty or relative one counts as unset and falls back to
// `HOME`. Without an absolute `HOME` there is no fallback, so with only `XDG_DATA_HOME` set the
// data has a place and the preferences have none.
TEST(XdgPaths, FollowTheBaseDirectoryRules) {
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> data, preferences;
    };
    const std::vector<Case> cases = {
        {{{"HOME", "/home/ana"}},
         "/home/ana/.local/share",
         "/home/ana/.config/Ondrala/preferences.json"},
        {{{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}},
         "/d",
         "/c/Ondrala/preferences.json"},
        {{{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "rel"}, {"XDG_CONFIG_HOME", ""}},
         "/home/ana/.local/share",
         "/home/ana/.config/Ondrala/preferences.json"},
        {{{"XDG_DATA_HOME", "/d"}}, "/d", std::nullopt},
        {{}, std::nullopt, std::nullopt},
        {{{"HOME", "relative/home"}}, std::nullopt, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const auto env = cases[i].env;
        // Stands in for `getenv`, with null for an absent name. The lambda owns a copy of the map,
        // and the pointers it returns point into that copy.
        EnvironmentReader reader = [env](const char* name) -> const char* {
            const auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        };
        const auto data = XdgSupportLocation(reader).applicationSupportDirectory();
        EXPECT_EQ(data ? std::optional(data->string()) : std::nullopt, cases[i].data);
        const auto prefs = preferencesFilePath(reader);
        EXPECT_EQ(prefs ? std::optional(prefs->string()) : std::nullopt, cases[i].preferences);
    }
}
