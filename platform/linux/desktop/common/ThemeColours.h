#pragma once
// What a desktop theme's style sheets say about a panel's colours, read the
// way the desktop finds them: Cinnamon's shell theme and the GTK theme MATE's
// panel is drawn with are both a folder of a theme's name under the XDG data
// directories, holding CSS.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrala::linux_desktop {

struct CssColour {
    double red = 0, green = 0, blue = 0; // 0..1
    double alpha = 1;
    bool operator==(const CssColour&) const = default;
};

// "#rgb", "#rrggbb", "#rrggbbaa", "rgb(r, g, b)", "rgba(r, g, b, a)", and the
// few names themes use for panels ("black", "white", "transparent");
// nullopt for anything else (a gradient, a GTK expression, a reference).
std::optional<CssColour> parseCssColour(std::string_view text);

// Whether light text reads better on it than dark text: its relative
// luminance is below the point (0.179) where white and black have the same
// contrast against it.
bool isDarkColour(const CssColour& colour);

// Where themes are looked for, first found first: $XDG_DATA_HOME/themes
// (~/.local/share/themes), ~/.themes, then each of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share) with /themes.
std::vector<std::filesystem::path> themeDirectories();

// The first `directory/theme/inside` that is a file.
std::optional<std::filesystem::path>
findThemeFile(const std::string& theme, const std::filesystem::path& inside,
              const std::vector<std::filesystem::path>& directories);

// The CSS text without its comments.
std::string withoutCssComments(std::string_view css);

// One rule of a style sheet: its selectors (trimmed) and its declarations,
// in order, names in lower case and values trimmed.
struct CssRule {
    std::vector<std::string> selectors;
    std::vector<std::pair<std::string, std::string>> declarations;
};
// The rules of a flat style sheet, comments left out; at-rules ending in ';'
// (@import, @define-color) are not rules and are skipped.
std::vector<CssRule> cssRules(std::string_view css);

} // namespace ondrala::linux_desktop
