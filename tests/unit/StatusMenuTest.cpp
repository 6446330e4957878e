/*
 * Checks the menu that the delegate builds for the status item: which rows it has, in which order,
 * and how the session state, the preferences and the login item change them. Most tests arrange
 * these inputs, launch on an in-memory desktop and compare the installed menu, either flattened to
 * lines of text by rows() or entry by entry. Entries are addressed by position, so adding or
 * moving a row means correcting the indexes here as well as the expected lists.
 */
#include "tests/support/InMemoryDesktop.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

// One line per entry: title, action, key, check mark, enabled, image.
std::vector<std::string> rows(const Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items) {
        // A separator has no other properties worth comparing, so its line ends here.
        if (item.isSeparator) {
            out.push_back("---");
            continue;
        }
        // The action's text is added even when it is empty, which is why a row without an action
        // reads "Streaming | " with a trailing space in the expected lists.
        std::string line = item.title + " | " + actionName(item.action);
        // Any modifier other than Command alone comes out as "?-", so a wrong shortcut such as a
        // bare "l" fails the comparison instead of passing as Cmd-l.
        if (!item.keyEquivalent.empty())
            line += " | " + std::string(item.modifierMask == commandModifierMask ? "Cmd-" : "?-") +
                    item.keyEquivalent;
        if (item.state)
            line += " | checked";
        if (!item.enabled)
            line += " | disabled";
        if (item.image)
            line += " | " + describe(item.image);
        out.push_back(line);
    }
    return out;
}

// The expected swatch goes through the same Backdrop::color() as the palette. A comparison
// therefore tells whether a row shows the right backdrop, not whether the hex text is converted
// correctly. The name plays no part in it and stays empty.
std::string swatchOf(const std::string& hex) {
    return "swatch " + describe(Backdrop{"", hex}.color());
}

class StatusMenuTest : public ::testing::Test {
  protected:
    // An empty JSON object is enough to count as live: the header and the End Live row do not
    // depend on any field in the file.
    void makeLive() {
        std::filesystem::create_directories(desktop.supportDir());
        std::ofstream(desktop.stateFile()) << "{}";
    }
    InMemoryDesktop desktop;
};

} // namespace

// Nothing is stored here, so the check marks show the defaults: hiding apps, blinking and hiding
// icons are on, and opening at login is off.
TEST_F(StatusMenuTest, NotLiveOnAFreshInstallation) {
    auto delegate = desktop.launch();
    EXPECT_EQ(rows(desktop.menu()), (std::vector<std::string>{
                                        "\u25CB Off |  | disabled",
                                        "---",
                                        "Go Live | toggleLive | Cmd-l | symbol record.circle",
                                        "---",
                                        "Backdrop Color |  | " + swatchOf("2B2B2B"),
                                        "Hide Other Apps When Live | toggleHideApps | checked",
                                        "Blink Red When Live | toggleBlink | checked",
                                        "Hide Desktop Icons When Live | toggleHideIcons | checked",
                                        "Streaming | ",
                                        "Open at Login | toggleLogin",
                                        "---",
                                        "Quit Ondrala | quit | Cmd-q",
                                    }));
    const auto& header = desktop.menu().items[0];
    ASSERT_TRUE(header.styledTitle);
    EXPECT_EQ(*header.styledTitle,
              (StyledText{"\u25CB Off", Color::named(SystemColor::SecondaryLabel),
                          Font{13.0, FontWeight::Semibold}}));
    EXPECT_FALSE(header.targetsDelegate);
}

TEST_F(StatusMenuTest, LiveWithNavyAndOptionsOff) {
    makeLive();
    desktop.preferences.values["color"] = std::string("Navy");
    desktop.preferences.values["blink"] = false;
    // Stored as an integer rather than a bool, unlike the blink option above. A zero has to read
    // as off, or the row would keep its default check mark.
    desktop.preferences.values["hideApps"] = std::int64_t{0};
    // The check mark of Open at Login follows the login item itself and not a preference.
    desktop.loginItem.enabled = true;
    auto delegate = desktop.launch();
    EXPECT_EQ(rows(desktop.menu()),
              (std::vector<std::string>{
                  "\u25CF LIVE \u2014 Navy backdrop |  | disabled",
                  "---",
                  "End Live (restore desktop) | toggleLive | Cmd-l | symbol stop.circle",
                  "---",
                  "Backdrop Color |  | " + swatchOf("14213D"),
                  "Hide Other Apps When Live | toggleHideApps",
                  "Blink Red When Live | toggleBlink",
                  "Hide Desktop Icons When Live | toggleHideIcons | checked",
                  "Streaming | ",
                  "Open at Login | toggleLogin | checked",
                  "---",
                  "Quit (restores desktop first) | quit | Cmd-q",
              }));
    EXPECT_EQ(desktop.menu().items[0].styledTitle->foreground, Color::named(SystemColor::Red));
}

// Names are matched exactly, capitals included. "Deep Teal" checks its own row, while "deep teal"
// matches none and the fallback row Dark Grey is checked in its place.
TEST_F(StatusMenuTest, ThePaletteSubmenuChecksTheCurrentRowIncludingTheFallback) {
    for (const auto& [stored, checked] : std::vector<std::pair<std::string, std::string>>{
             {"Deep Teal", "Deep Teal"}, {"deep teal", "Dark Grey"}}) {
        SCOPED_TRACE(stored);
        // Each case gets a desktop of its own, so no preference or installed menu carries over
        // from the case before.
        InMemoryDesktop fresh;
        fresh.preferences.values["color"] = stored;
        auto delegate = fresh.launch();
        const auto& submenu = fresh.menu().items[4].submenu;
        ASSERT_TRUE(submenu);
        // The sizes must agree before the loop, which uses one index for both lists and would
        // otherwise read past the end of a shorter submenu.
        ASSERT_EQ(submenu->items.size(), backdrops.size());
        for (std::size_t i = 0; i < backdrops.size(); ++i) {
            const auto& item = submenu->items[i];
            EXPECT_EQ(item.title, backdrops[i].name);
            // The represented object carries the palette name, the same text that the color
            // preference stores.
            EXPECT_EQ(item.representedObject, backdrops[i].name);
            EXPECT_EQ(item.action, MenuAction::PickColor);
            EXPECT_TRUE(item.targetsDelegate);
            EXPECT_EQ(describe(item.image), swatchOf(backdrops[i].hex));
            EXPECT_EQ(item.state, backdrops[i].name == checked) << item.title;
        }
    }
}

TEST_F(StatusMenuTest, OnlyAnEnabledLoginItemIsChecked) {
    struct Case {
        bool enabled;
        std::optional<std::string> readFailure;
        bool checked;
    };
    // The third case is enabled but cannot be read, and an unknown state is shown as unchecked.
    for (const Case& c : {Case{false, std::nullopt, false}, Case{true, std::nullopt, true},
                          Case{true, "Permission denied", false}}) {
        desktop.loginItem.enabled = c.enabled;
        desktop.loginItem.readFailure = c.readFailure;
        // No launch is needed, since buildMenu() returns the menu directly. Entry 9 is Open at
        // Login.
        auto delegate = desktop.makeDelegate();
        EXPECT_EQ(delegate->buildMenu().items[9].state, c.checked)
            << c.enabled << " " << c.readFailure.value_or("");
    }
}

TEST_F(StatusMenuTest, EveryRefreshInstallsACompleteNewMenu) {
    auto delegate = desktop.launch();
    delegate->toggleHideIcons();
    // The launch installs the first menu and the toggle the second. The toggled row, checked by
    // default, is now clear, and the count is still 12, so the rows were built anew and not
    // appended to the old ones.
    EXPECT_EQ(desktop.statusBar.item->menusInstalled, 2);
    EXPECT_FALSE(desktop.menu().items[7].state);
    EXPECT_EQ(desktop.menu().items.size(), 12u);
}
