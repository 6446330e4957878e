#pragma once
// Whether MATE's panel is dark. mate-panel draws itself with the GTK theme
// (`org.mate.interface gtk-theme`), in the theme's window background
// (`theme_bg_color`: Debian's Menta and the GTK theme GTK falls back to,
// Adwaita, are light), unless the panel that holds the notification area has a
// background colour of its own (`org.mate.panel.toplevel.background`, type
// 'color').
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrala::linux_desktop {

// `theme_bg_color` as the theme's gtk-3.0/gtk.css defines it, following its
// @imports of files beside it and @define-color names; a theme that only
// imports one of GTK's built-in Adwaita style sheets is as dark as that one.
// nullopt when the theme says nothing we can read.
std::optional<bool> gtkThemeIsDark(const std::filesystem::path& gtkCss);

// The GTK theme `name` as GTK finds it: GTK's own Adwaita and HighContrast
// (light), else under `themeDirs`; a theme not installed is GTK's built-in
// one of that name (Adwaita-dark, HighContrastInverse: dark) or else GTK's
// Adwaita, which is light.
std::optional<bool> gtkThemeNamedIsDark(const std::string& name,
                                        const std::vector<std::filesystem::path>& themeDirs);

// A panel background of type 'color' with this colour: whether it is dark;
// nullopt for one too transparent to tell or not a colour.
std::optional<bool> panelColourIsDark(std::string_view colour);

// The above for MATE's settings now; nullopt where its schemas are not
// installed.
std::optional<bool> matePanelDarkMode();

} // namespace ondrala::linux_desktop
