/*
 * Checks the colour table, the parsing of its hex texts and the choice of the current backdrop.
 * The first two tests turn a backdrop into a Color and compare it channel by channel through
 * expectColor(). The last one stores a preference, makes a delegate and asks which backdrop it
 * takes; whatever does not match a name exactly ends at Dark Grey.
 */
#include "tests/support/InMemoryDesktop.h"

#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

// Channels as whole numbers from 0 to 255, as the tables below list them.
struct Rgb {
    int r, g, b;
};

// Color holds fractions, so 43 is expected as 43 / 255.0. The colour must also be opaque and not a
// system colour.
void expectColor(const Color& c, Rgb rgb) {
    EXPECT_EQ(c.system, SystemColor::None);
    EXPECT_DOUBLE_EQ(c.red, rgb.r / 255.0);
    EXPECT_DOUBLE_EQ(c.green, rgb.g / 255.0);
    EXPECT_DOUBLE_EQ(c.blue, rgb.b / 255.0);
    EXPECT_DOUBLE_EQ(c.alpha, 1.0);
}

} // namespace

TEST(Palette, EveryRowHasItsListedColour) {
    const std::vector<std::tuple<std::string, std::string, Rgb>> expected = {
        {"Dark Grey", "2B2B2B", {43, 43, 43}}, {"Charcoal", "1E1E1E", {30, 30, 30}},
        {"Black", "000000", {0, 0, 0}},        {"Medium Grey", "4A4A4A", {74, 74, 74}},
        {"Slate", "2C3440", {44, 52, 64}},     {"Navy", "14213D", {20, 33, 61}},
        {"Deep Teal", "0F3B3A", {15, 59, 58}}, {"Deep Purple", "2A1B3D", {42, 27, 61}},
        {"Burgundy", "3D1418", {61, 20, 24}},
    };
    // Stops the test on a different size, because the loop indexes both lists by the same i. Order
    // counts as well as content.
    ASSERT_EQ(backdrops.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(std::get<0>(expected[i]));
        EXPECT_EQ(backdrops[i].name, std::get<0>(expected[i]));
        EXPECT_EQ(backdrops[i].hex, std::get<1>(expected[i]));
        expectColor(backdrops[i].color(), std::get<2>(expected[i]));
    }
}

TEST(Palette, HexTextsParseOrFallBackToDarkGrey) {
    const Rgb fallback{43, 43, 43};
    // The text is read as one signed 64-bit hex number with at most one sign, and nothing may be
    // left over. The low 24 bits are the colour: FFF is 000FFF, so 0, 15, 255. 8000000000000000 is
    // one above the largest value and falls back.
    const std::vector<std::pair<std::string, Rgb>> cases = {
        {"#2B2B2B", fallback},
        {"0x2B2B2B", fallback},
        {" 2B2B2B", fallback},
        {"2B2B2B ", fallback},
        {"", fallback},
        {"+", fallback},
        {"-", fallback},
        {"+-1E1E1E", fallback},
        {"1E1E1G", fallback},
        {"+1E1E1E", {30, 30, 30}},
        {"1e1e1e", {30, 30, 30}},
        {"FFF", {0, 15, 255}},
        {"7FFFFFFFFFFFFFFF", {255, 255, 255}},
        {"8000000000000000", fallback},
        {"00000000000000001E1E1E", {30, 30, 30}}, // leading zeros are still in range
        {"-1", {255, 255, 255}},                  // two's complement: all bits set
        {"-8000000000000000", {0, 0, 0}},         // the smallest value still fits
        {"-8000000000000001", fallback},
        {"123456789", {0x45, 0x67, 0x89}}, // higher bits are ignored
    };
    for (const auto& [hex, rgb] : cases) {
        SCOPED_TRACE("hex '" + hex + "'");
        expectColor(Backdrop{"x", hex}.color(), rgb);
    }
}

TEST(Palette, CurrentBackdropFollowsTheStoredNameExactly) {
    const std::vector<std::pair<std::optional<PreferenceValue>, std::string>> cases = {
        {std::nullopt, "Dark Grey"},
        {PreferenceValue{std::string("Navy")}, "Navy"},
        {PreferenceValue{std::string("Burgundy")}, "Burgundy"},
        {PreferenceValue{std::string("navy")}, "Dark Grey"},
        {PreferenceValue{std::string("Navy ")}, "Dark Grey"},
        {PreferenceValue{std::string("")}, "Dark Grey"},
        {PreferenceValue{std::int64_t{5}}, "Dark Grey"},
        {PreferenceValue{true}, "Dark Grey"},
        {PreferenceValue{OtherPreferenceValue{}}, "Dark Grey"},
    };
    for (const auto& [stored, name] : cases) {
        // A new desktop for each case, so that no stored colour carries over to the next.
        InMemoryDesktop desktop;
        if (stored)
            desktop.preferences.values["color"] = *stored;
        auto delegate = desktop.makeDelegate();
        SCOPED_TRACE("expecting " + name);
        EXPECT_EQ(delegate->currentBackdrop().name, name);
        EXPECT_TRUE(desktop.preferences.writtenKeys.empty()) << "reading must not write";
    }
}
