/*
 * Pins how stored preference values of differing types are read as switches and texts, and how the
 * delegate's getters, setters and toggles use them. The first two tests call readSwitch() and
 * readText() on bare values. The others go through a delegate and look at the stored values, so
 * they also cover which key is written.
 */
#include "app/PreferenceValues.h"
#include "tests/support/InMemoryDesktop.h"

#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;

TEST(Preferences, SwitchesReadStoredBooleansAndZeroOrOneElseTrue) {
    // Only false and a numeric zero turn a switch off. 2, -1 and 0.5 are neither zero nor one, so
    // they give true, and texts are not parsed: even "false" and "0" read as on.
    const std::vector<std::pair<std::optional<PreferenceValue>, bool>> cases = {
        {std::nullopt, true},
        {PreferenceValue{false}, false},
        {PreferenceValue{true}, true},
        {PreferenceValue{std::int64_t{0}}, false},
        {PreferenceValue{std::int64_t{1}}, true},
        {PreferenceValue{std::int64_t{2}}, true},
        {PreferenceValue{std::int64_t{-1}}, true},
        {PreferenceValue{0.0}, false},
        {PreferenceValue{1.0}, true},
        {PreferenceValue{0.5}, true},
        {PreferenceValue{std::string("false")}, true},
        {PreferenceValue{std::string("0")}, true},
        {PreferenceValue{OtherPreferenceValue{}}, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(readSwitch(cases[i].first), cases[i].second);
    }
}

TEST(Preferences, TextsReadAsStoredAndNumbersAsTheirDecimalForm) {
    EXPECT_EQ(readText(PreferenceValue{std::string("Navy")}), "Navy");
    EXPECT_EQ(readText(PreferenceValue{std::int64_t{42}}), "42");
    EXPECT_EQ(readText(PreferenceValue{1.5}), "1.5");
    // A boolean has no text form here: it gives nullopt, not "true".
    EXPECT_EQ(readText(PreferenceValue{true}), std::nullopt);
    EXPECT_EQ(readText(PreferenceValue{OtherPreferenceValue{}}), std::nullopt);
    EXPECT_EQ(readText(std::nullopt), std::nullopt);
}

TEST(Preferences, EachSwitchUsesItsOwnKey) {
    // Member pointers let one loop run the same checks on all three switches.
    struct Case {
        const char* key;
        bool (AppDelegate::*get)() const;
        void (AppDelegate::*set)(bool);
    };
    const std::vector<Case> cases = {
        {"hideApps", &AppDelegate::hideApps, &AppDelegate::setHideApps},
        {"blink", &AppDelegate::blinkEnabled, &AppDelegate::setBlinkEnabled},
        {"hideIcons", &AppDelegate::hideIcons, &AppDelegate::setHideIcons},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        InMemoryDesktop desktop;
        auto delegate = desktop.makeDelegate();
        // The outer parentheses are needed, because a call binds tighter than .* does.
        EXPECT_TRUE(((*delegate).*c.get)()) << "absent reads as true";
        ((*delegate).*c.set)(false);
        EXPECT_EQ(desktop.preferences.writtenKeys, std::vector<std::string>{c.key});
        EXPECT_EQ(desktop.preferences.values.at(c.key), PreferenceValue{false});
        EXPECT_FALSE(((*delegate).*c.get)());
        for (const Case& other : cases) {
            // Compares addresses, not characters. That works because both sides come from the same
            // cases list, so the pointers are equal for the same row.
            if (other.key != c.key) {
                EXPECT_TRUE(((*delegate).*other.get)()) << other.key << " must be unaffected";
            }
        }
    }
}

TEST(Preferences, ToggleReplacesATextWithFalseAndTwoTogglesStoreTrue) {
    InMemoryDesktop desktop;
    desktop.preferences.values["hideApps"] = std::string("yes please");
    auto delegate = desktop.launch();
    EXPECT_TRUE(delegate->hideApps());
    // The text reads as on, so its negation, false, is stored and the text itself is lost.
    delegate->toggleHideApps();
    EXPECT_EQ(desktop.preferences.values.at("hideApps"), PreferenceValue{false});

    delegate->toggleBlink();
    delegate->toggleBlink();
    EXPECT_EQ(desktop.preferences.values.at("blink"), PreferenceValue{true});
}
