// What the settings scripts in plasmashell take and give: an address split
// into the containment's id, group path and key, and a read's answer taken
// apart into values, nothing, or a failure for an answer that does not fit.
#include "platform/linux/desktop/kde/PlasmaScriptData.h"
#include "platform/linux/desktop/kde/PlasmaSettings.h"

#include <gtest/gtest.h>

namespace ondrala::linux_desktop {
namespace {

using nlohmann::json;

// One containment and key, passed to plasmaScriptAddress with plasmaStore, and the whole JSON
// object that must come back.
struct AddressCase {
    const char* name;
    std::string containment, key;
    json expected;
};

// GoogleTest finds this through the parameter's namespace and prints the case's name in failures
// instead of the struct's raw bytes.
void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.name;
}

class ScriptAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ScriptAddress, SplitsTheKeyAndReadsTheContainmentsId) {
    const AddressCase& c = GetParam();
    // The whole object is compared, so a member too many fails as surely as a wrong one.
    EXPECT_EQ(plasmaScriptAddress({plasmaStore, c.containment, c.key}), c.expected);
}

// The last segment of the path is the key and those before it form the group: "Wallpaper//Color"
// gives the group "Wallpaper", "" and the key "Color", the empty segment kept. A key without a
// slash has an empty array as its group, not null. An id that is no number, or too large for one,
// becomes -1 while group and key are still split.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptAddress,
    ::testing::Values(
        AddressCase{"TheImage", "12", "Wallpaper/org.kde.image/General/Image",
                    json{{"id", 12},
                         {"group", {"Wallpaper", "org.kde.image", "General"}},
                         {"key", "Image"}}},
        AddressCase{"ThePluginItself", "3", plasmaWallpaperPlugin,
                    json{{"id", 3}, {"group", json::array()}, {"key", plasmaWallpaperPlugin}}},
        AddressCase{"AnEmptyGroupInThePath", "3", "Wallpaper//Color",
                    json{{"id", 3}, {"group", {"Wallpaper", ""}}, {"key", "Color"}}},
        AddressCase{"AContainmentThatIsNoNumber", "desktop", "General/Image",
                    json{{"id", -1}, {"group", {"General"}}, {"key", "Image"}}},
        AddressCase{"AContainmentOutOfRange", "99999999999999999999", "General/Image",
                    json{{"id", -1}, {"group", {"General"}}, {"key", "Image"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    json answer;
    // How many values were asked for; an answer of another length is a failure.
    std::size_t count;
    std::optional<std::vector<SettingRead>> expected; // nullopt: a failure
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class ValuesRead : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ValuesRead, TakesEachAnswerInItsPlace) {
    const AnswerCase& c = GetParam();
    const auto values = plasmaValuesRead(c.answer, c.count);
    // Success is compared before any value, so a failure where values were due stops here with its
    // description.
    ASSERT_EQ(static_cast<bool>(values), c.expected.has_value()) << values.description();
    if (values) {
        EXPECT_EQ(*values, *c.expected);
    }
}

// An entry's position ties it to the question, so {} and "missing" both hold their place as
// nullopt, while an empty string stays a value. One entry for a count of 2 fails as a whole
// instead of giving the part that came. An object with one member fails for a count of 1 too: the
// size alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValuesRead,
    ::testing::Values(AnswerCase{"ValuesAbsentAndGone",
                                 json::parse(R"([{"value": "file:///a.png"}, {}, {"missing": true},
                                   {"value": ""}])"),
                                 4,
                                 std::vector<SettingRead>{SettingValue("file:///a.png"),
                                                          std::nullopt, std::nullopt,
                                                          SettingValue("")}},
                      AnswerCase{"NothingAsked", json::array(), 0, std::vector<SettingRead>{}},
                      AnswerCase{"OneShort", json::parse(R"([{"value": "1"}])"), 2, std::nullopt},
                      AnswerCase{"NotAList", json::parse(R"({"value": "1"})"), 1, std::nullopt},
                      AnswerCase{"NotJson", json(), 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ondrala::linux_desktop
