#pragma once
// Whether Cinnamon's panel is dark, from the shell theme Cinnamon really
// loads: `org.cinnamon.theme name` looked up as Cinnamon's theme manager does
// (<theme>/cinnamon/cinnamon.css under the user's and then the system's theme
// folders), the built-in theme where the name is empty or no such theme is
// installed (Debian sets the name 'cinnamon', which no package installs, so
// the built-in theme is what Debian's Cinnamon shows: a dark grey panel with
// white text).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrala::linux_desktop {

// Cinnamon's own theme, used where no other is found.
inline const std::filesystem::path cinnamonBuiltInTheme = "/usr/share/cinnamon/theme/cinnamon.css";

// The style sheet Cinnamon loads for theme `name`.
std::filesystem::path cinnamonStylesheet(const std::string& name,
                                         const std::vector<std::filesystem::path>& themeDirs,
                                         const std::filesystem::path& builtIn);

// From the panel's rules (`#panel`, and the classes of each panel edge,
// `.panel-bottom` and the others; the id outranks the classes, a later rule an
// earlier one): the panel's text colour, which the theme picked to read on
// the panel (light text: a dark panel), or, without one, its opaque
// background colour. nullopt when the theme says neither.
std::optional<bool> cinnamonPanelIsDark(std::string_view css);

// The above for the theme set now; nullopt where the schema is not
// installed or the style sheet cannot be read.
std::optional<bool> cinnamonPanelDarkMode();

} // namespace ondrala::linux_desktop
