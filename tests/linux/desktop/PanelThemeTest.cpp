// Whether Cinnamon's and MATE's panels are dark, from their themes' style
// sheets: the rules as tables, the themes found as the desktops find them (in
// folders of the test's own), and Debian's own themes where installed.
#include "platform/linux/desktop/cinnamon/CinnamonPanelTheme.h"
#include "platform/linux/desktop/common/ThemeColours.h"
#include "platform/linux/desktop/mate/MatePanelTheme.h"

#include "session/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ondrala::linux_desktop {
namespace {

// An empty expected value means that the text must be refused, not read as some default colour.
struct ColourCase {
    const char* text;
    std::optional<CssColour> expected;
};

TEST(ThemeColours, ReadsTheColourNotationsThemesUse) {
    // Channels are scaled to the range 0 to 1: 0x55 is 85, and 85 / 255 is about 0.333. Alpha is 1
    // where the notation has none, and the last pair of #11223380 gives 128 / 255, about 0.502.
    // The number of parts has to fit the notation, so rgba with three values is refused. Names
    // that begin with @ and functions such as shade() need a theme to resolve them and are refused
    // too.
    const ColourCase cases[] = {
        {"#555555", CssColour{0x55 / 255.0, 0x55 / 255.0, 0x55 / 255.0, 1}},
        {" #FFF ", CssColour{1, 1, 1, 1}},
        {"#11223380", CssColour{0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 0x80 / 255.0}},
        {"rgb(255, 0, 0)", CssColour{1, 0, 0, 1}},
        {"rgba(120,120,120,0.8)", CssColour{120 / 255.0, 120 / 255.0, 120 / 255.0, 0.8}},
        {"RGBA(0, 0, 0, 0.5)", CssColour{0, 0, 0, 0.5}},
        {"rgb(100%, 0%, 50%)", CssColour{1, 0, 0.5, 1}},
        {"white", CssColour{1, 1, 1, 1}},
        {"transparent", CssColour{0, 0, 0, 0}},
        {"@theme_bg_color", std::nullopt},
        {"shade(@bg_color, 0.9)", std::nullopt},
        {"#12345", std::nullopt},
        {"#ggg", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgba(1, 2, 3)", std::nullopt},
        {"", std::nullopt},
    };
    for (const ColourCase& c : cases) {
        const auto parsed = parseCssColour(c.text);
        // An ASSERT, because the lines below dereference both optionals: past this point they are
        // both filled or both empty.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_NEAR(parsed->red, c.expected->red, 1e-9) << c.text;
            EXPECT_NEAR(parsed->green, c.expected->green, 1e-9) << c.text;
            EXPECT_NEAR(parsed->blue, c.expected->blue, 1e-9) << c.text;
            EXPECT_NEAR(parsed->alpha, c.expected->alpha, 1e-9) << c.text;
        }
    }
}

TEST(ThemeColours, DarkIsWhereWhiteTextReadsBetter) {
    // The border runs between two neighbouring greys. By the WCAG contrast ratio, white on #757575
    // gives about 4.61 and black 4.56, so it is dark; on #767676 white gives about 4.54 and black
    // 4.62, so it is light. The channels do not weigh the same: full blue is dark, while full red
    // and green together, #ffff00, are light.
    const std::pair<const char*, bool> cases[] = {
        {"#000000", true},  {"#555555", true},  {"#3b3b3e", true},  {"#757575", true},
        {"#767676", false}, {"#d4d4d4", false}, {"#ffffff", false}, {"#0000ff", true},
        {"#ffff00", false}, {"#008000", true},
    };
    // The optional is dereferenced at once, so each text in the table must be a colour that
    // parseCssColour can read.
    for (const auto& [text, dark] : cases)
        EXPECT_EQ(isDarkColour(*parseCssColour(text)), dark) << text;
}

// The answer has three states: dark, light, or empty where the style sheet does not settle it.
struct PanelCase {
    const char* what;
    const char* css;
    std::optional<bool> dark;
};

TEST(CinnamonPanelTheme, ThePanelsTextColourSaysFirstThenItsBackground) {
    // Text and background point opposite ways: dark text such as #303030 means a light panel, so
    // the answer is false. A background of alpha 0.2 gives no answer, because what lies behind the
    // panel shows through. Between rules, an id beats a class even when the class comes later, and
    // among equals the later rule wins.
    const PanelCase cases[] = {
        // Cinnamon 5.6's built-in theme.
        {"built-in", "#panel {\n color: #ffffff;\n background-color: #555555;\n}", true},
        // Menta's: white text on a translucent grey gradient.
        {"white text on a translucent gradient",
         "#panel { color: white; background-gradient-direction: vertical;\n"
         "background-gradient-start: rgba(120,120,120,0.8); }",
         true},
        {"dark text", "#panel { color: #303030; background-color: #f0f0f0; }", false},
        {"background alone, light", "#panel { background-color: #eeeeee; }", false},
        {"background alone, dark", ".panel-bottom { background-color: rgb(20, 20, 20); }", true},
        {"transparent background alone", "#panel { background-color: rgba(0,0,0,0.2); }",
         std::nullopt},
        {"the id outranks a later class",
         "#panel { color: white; }\n.panel-bottom { color: black; }", true},
        {"a later rule of the same rank wins", "#panel { color: black; } #panel { color: white; }",
         true},
        {"one of several selectors", ".panel-top, .panel-bottom { color: #222; }", false},
        {"states and descendants are not the panel",
         "#panel:highlight { color: black; } #panel .applet { color: black; }\n"
         "#panel { color: white; }",
         true},
        {"comments are not rules", "/* #panel { color: black; } */ #panel { color: white; }", true},
        {"nothing about the panel", ".menu { color: white; }", std::nullopt},
        {"a colour it cannot read", "#panel { color: -st-accent; }", std::nullopt},
    };
    for (const PanelCase& c : cases)
        EXPECT_EQ(cinnamonPanelIsDark(c.css), c.dark) << c.what;
}

// Makes the theme's folders first, since an ofstream would not create them.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(CinnamonPanelTheme, FindsTheStylesheetAsCinnamonDoes) {
    testing::TempDir dir;
    const auto user = dir.path() / "user";
    const auto system = dir.path() / "system";
    const auto builtIn = dir.path() / "built-in.css";
    // Empty files are enough, because the test compares paths and not contents.
    write(system / "Both/cinnamon/cinnamon.css", "");
    write(user / "Both/cinnamon/cinnamon.css", "");
    write(system / "SystemOnly/cinnamon/cinnamon.css", "");
    // A theme of that name exists but has no cinnamon folder, so it must not count as a Cinnamon
    // theme.
    write(system / "GtkOnly/gtk-3.0/gtk.css", "");
    const std::vector<std::filesystem::path> dirs{user, system};
    // The user's folder is listed first and wins for "Both". The name "../system/Both" would lead
    // from the user's folder to a real style sheet, yet the built-in one is expected: a name must
    // not be followed as a path. The built-in file itself is not created here, so its path is
    // returned without the file having to exist.
    const std::pair<const char*, std::filesystem::path> cases[] = {
        {"", builtIn},
        {"Both", user / "Both/cinnamon/cinnamon.css"},
        {"SystemOnly", system / "SystemOnly/cinnamon/cinnamon.css"},
        {"GtkOnly", builtIn},
        {"cinnamon", builtIn}, // Debian's setting: no theme of that name
        {"../system/Both", builtIn},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(cinnamonStylesheet(name, dirs, builtIn), expected) << name;
}

// What Debian's Cinnamon shows: the built-in theme's dark grey panel.
TEST(CinnamonPanelTheme, DebiansCinnamonPanelIsDark) {
    // Empty when the file cannot be read, which skips the test on machines without Cinnamon
    // instead of failing it.
    const auto css = readWholeFile(cinnamonBuiltInTheme);
    if (!css)
        GTEST_SKIP() << "Cinnamon is not installed";
    EXPECT_EQ(cinnamonPanelIsDark(*css), true);
}

TEST(MatePanelTheme, TheGtkThemesWindowBackground) {
    testing::TempDir dir;
    const auto themes = dir.path() / "themes";
    // Menta (mate-themes): imports its colours.
    write(themes / "Menta/gtk-3.0/gtk.css", "@import url(\"gtk-main.css\");\n");
    // Menta's colour is found one import away: gtk.css leads to gtk-main.css, whose theme_bg_color
    // is #d4d4d4, a light grey.
    write(themes / "Menta/gtk-3.0/gtk-main.css",
          "@define-color theme_base_color #f7f7f7;\n@define-color theme_bg_color #d4d4d4;\n"
          "PanelToplevel.background { background-color: @theme_bg_color; }\n");
    // BlackMATE: one name defined by another.
    write(themes / "BlackMATE/gtk-3.0/gtk.css",
          "/* @define-color theme_bg_color #ffffff; */\n@define-color bg_color #3b3b3e;\n"
          "@define-color theme_bg_color @bg_color;\n.x { color: @theme_bg_color; }\n");
    // Adwaita-dark as gnome-themes-extra installs it: GTK's own style sheet.
    write(themes / "Adwaita-dark/gtk-3.0/gtk.css",
          "@import url(\"resource:///org/gtk/libgtk/theme/Adwaita/gtk-contained-dark.css\");\n");
    // Single quotes here and double quotes above, as both are valid in CSS. The folder defines no
    // colour of its own, and the imported sheet, without "-dark" in its name, stands for a light
    // theme.
    write(themes / "Plain/gtk-3.0/gtk.css",
          "@import url('resource:///org/gtk/libgtk/theme/Adwaita/gtk-contained.css');\n");
    // The colour is defined, but by a function that parseCssColour refuses, so the answer is
    // unknown.
    write(themes / "Unreadable/gtk-3.0/gtk.css", "@define-color theme_bg_color shade(#fff, 0.2);");
    // Imports itself, so following imports has to stop by itself and end without an answer.
    write(themes / "Loop/gtk-3.0/gtk.css", "@import url(\"gtk.css\");\n");
    const std::vector<std::filesystem::path> dirs{themes};
    // A theme that is there but gives no usable colour, such as Unreadable or Loop, has an empty
    // answer, while one that is not installed gets a definite one. BlackMATE checks two steps at
    // once: the commented-out #ffffff must be ignored, and theme_bg_color must be followed through
    // bg_color to #3b3b3e, which is dark.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"Menta", false},
        {"BlackMATE", true},
        {"Adwaita-dark", true},
        {"Plain", false},
        {"Unreadable", std::nullopt},
        {"Loop", std::nullopt},
        // Not installed: GTK's built-in theme of that name, else Adwaita.
        {"HighContrastInverse", true},
        {"Missing", false},
        {"Adwaita", false},
        {"", false},
    };
    for (const auto& [name, dark] : cases)
        EXPECT_EQ(gtkThemeNamedIsDark(name, dirs), dark) << name;
}

TEST(MatePanelTheme, APanelColourOfItsOwn) {
    // Alpha decides whether the colour counts: black at 0.9 is dark, but at 0.1 the panel mostly
    // shows what is behind it, so there is no answer, just as for text that is not a colour.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"#ffffff", false},
        {"#1e1e1e", true},
        {"rgba(0,0,0,0.9)", true},
        {"rgba(0,0,0,0.1)", std::nullopt},
        {"not a colour", std::nullopt},
    };
    for (const auto& [colour, dark] : cases)
        EXPECT_EQ(panelColourIsDark(colour), dark) << colour;
}

// Where Debian's GTK themes are installed, as GTK reads them.
TEST(MatePanelTheme, DebiansGtkThemes) {
    const std::filesystem::path usr = "/usr/share/themes";
    // Looks for the dark theme's file alone. The light answer for Adwaita below does not depend on
    // a folder of that name, as the table of themes above shows.
    if (!std::filesystem::exists(usr / "Adwaita-dark/gtk-3.0/gtk.css"))
        GTEST_SKIP() << "gnome-themes-extra is not installed";
    EXPECT_EQ(gtkThemeNamedIsDark("Adwaita-dark", {usr}), true);
    EXPECT_EQ(gtkThemeNamedIsDark("Adwaita", {usr}), false);
}

} // namespace
} // namespace ondrala::linux_desktop
