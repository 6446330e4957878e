/*
 * Decides whether MATE's panel is dark from two sources in turn: a background colour set on the
 * panel that holds the notification area, then the background colour of the current GTK theme.
 * Settings are read afresh on each call, and theme style sheets go through a small CSS reader that
 * collects colour definitions and follows local imports. Answers are three-valued, nullopt meaning
 * that it cannot be told. GSettings aborts the process when asked for a schema that is not
 * installed, so schemas are looked up before they are opened.
 */
#include "platform/linux/desktop/mate/MatePanelTheme.h"

#include "platform/linux/desktop/common/ThemeColours.h"
#include "platform/linux/desktop/gnome/GSettingsPictures.h"
#include "session/AtomicFile.h"

#include <gio/gio.h>

#include <map>
#include <set>

namespace ondrala::linux_desktop {

namespace {

constexpr const char* notificationArea = "NotificationAreaAppletFactory::NotificationArea";

struct GtkCss {
    std::map<std::string, std::string> colours; // @define-color, the last one wins
    std::optional<bool> builtInDark;            // imports GTK's own Adwaita
};

// The view returned points into the caller's buffer and must not outlive it.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The statements of a style sheet (@import, @define-color), its rules'
// bodies left out.
std::vector<std::string> statements(std::string_view css) {
    std::vector<std::string> result;
    std::string current;
    // Text counts only at depth 0. From `@define-color a #fff; window { color: red; } @import
    // "b.css";` the braces drop `window` and its body, which leaves the two at-statements.
    int depth = 0;
    for (const char c : withoutCssComments(css)) {
        if (c == '{' || c == '}') {
            // A stray closing brace leaves the depth at 0, so the statements after it are still
            // read.
            depth = std::max(0, depth + (c == '{' ? 1 : -1));
            current.clear(); // a rule's selectors are no statement
        } else if (depth > 0) {
            continue;
        } else if (c == ';') {
            result.emplace_back(trimmed(current));
            current.clear();
        } else {
            current += c;
        }
    }
    return result;
}

// The style sheet and what it imports, in the order GTK reads them.
void readGtkCss(const std::filesystem::path& file, GtkCss& into,
                std::set<std::filesystem::path>& seen) {
    // A path already seen ends an import cycle; the cap of 32 paths also ends one whose paths are
    // spelled differently each time round.
    if (!seen.insert(file).second || seen.size() > 32)
        return;
    const auto text = readWholeFile(file);
    if (!text)
        return;
    for (const std::string& statement : statements(*text)) {
        if (statement.rfind("@import", 0) == 0) {
            const auto open = statement.find_first_of("\"'");
            // The quote must be closed by the same character that opened it: `url("a.css")` and
            // `'a.css'` both give a.css.
            const auto close =
                open == std::string::npos ? open : statement.find(statement[open], open + 1);
            if (open == std::string::npos || close == std::string::npos)
                continue;
            const std::string url = statement.substr(open + 1, close - open - 1);
            // A built-in sheet has no file to read here, so its URL alone is judged, and a later
            // built-in import overrides an earlier one. Other URLs with a colon are ignored; a
            // plain path is taken relative to the importing file.
            if (url.rfind("resource:///org/gtk/libgtk/theme/Adwaita/", 0) == 0)
                into.builtInDark = url.find("dark") != std::string::npos;
            else if (url.find(':') == std::string::npos)
                readGtkCss(file.parent_path() / url, into, seen);
        } else if (statement.rfind("@define-color", 0) == 0) {
            // 13 is the length of `@define-color`. `@define-color bg_color #2d2d2d` stores
            // `#2d2d2d` under `bg_color`.
            const std::string_view definition = trimmed(std::string_view(statement).substr(13));
            const auto space = definition.find_first_of(" \t");
            if (space != std::string_view::npos)
                into.colours[std::string(definition.substr(0, space))] =
                    std::string(trimmed(definition.substr(space)));
        }
    }
}

} // namespace

std::optional<bool> gtkThemeIsDark(const std::filesystem::path& gtkCss) {
    GtkCss css;
    std::set<std::filesystem::path> seen;
    readGtkCss(gtkCss, css, seen);
    // `@define-color theme_bg_color @bg_color;`: followed, a few steps at most.
    std::string name = "theme_bg_color";
    // The bound also ends definitions that refer to each other in a circle.
    for (int step = 0; step < 8; ++step) {
        const auto found = css.colours.find(name);
        if (found == css.colours.end())
            break;
        if (found->second.rfind('@', 0) == 0) {
            name = found->second.substr(1);
            continue;
        }
        if (const auto colour = parseCssColour(found->second); colour && colour->alpha >= 0.5)
            return isDarkColour(*colour);
        // The theme did define the colour, so one that does not parse or is under half opaque ends
        // as unknown. The built-in import answers only when no definition settles the name.
        return std::nullopt;
    }
    return css.builtInDark;
}

std::optional<bool> gtkThemeNamedIsDark(const std::string& name,
                                        const std::vector<std::filesystem::path>& themeDirs) {
    // GTK's own themes, whatever a folder of that name holds (Debian's
    // Adwaita folder holds a comment).
    if (name == "Adwaita" || name == "HighContrast")
        return false;
    if (const auto css = findThemeFile(name, "gtk-3.0/gtk.css", themeDirs))
        return gtkThemeIsDark(*css);
    // Nothing is installed under this name: these two are dark, any other counts as light.
    return name == "Adwaita-dark" || name == "HighContrastInverse";
}

std::optional<bool> panelColourIsDark(std::string_view colour) {
    const auto parsed = parseCssColour(colour);
    // Under half opacity, what shows through the panel outweighs its colour.
    if (!parsed || parsed->alpha < 0.5)
        return std::nullopt;
    return isDarkColour(*parsed);
}

namespace {

// The schema is opened at an explicit path, which GSettings requires to begin and end with a
// slash. The string it gives is the caller's to free, hence the copy first.
std::string stringAt(const char* schema, const std::string& path, const char* key) {
    GSettings* settings = g_settings_new_with_path(schema, path.c_str());
    gchar* value = g_settings_get_string(settings, key);
    std::string result = value ? value : "";
    g_free(value);
    g_object_unref(settings);
    return result;
}

// The toplevel of the panel's notification area; empty when it has none.
std::string trayToplevel() {
    GSettings* panel = g_settings_new("org.mate.panel");
    gchar** objects = g_settings_get_strv(panel, "object-id-list");
    g_object_unref(panel);
    std::string toplevel;
    // The list ends with a null pointer. The search goes on past a notification area whose
    // toplevel-id is empty.
    for (gchar** id = objects; id && *id && toplevel.empty(); ++id) {
        const std::string path = std::string("/org/mate/panel/objects/") + *id + "/";
        if (stringAt("org.mate.panel.object", path, "applet-iid") == notificationArea)
            toplevel = stringAt("org.mate.panel.object", path, "toplevel-id");
    }
    g_strfreev(objects);
    return toplevel;
}

// The panel's own colour where it has one: nullopt where it follows the theme.
std::optional<std::optional<bool>> ownPanelColour(const std::string& toplevel) {
    // The outer optional says whether the panel has a colour of its own, the inner one whether
    // that colour is dark, if it can be told. A slash in the id would add segments to the path
    // below and name other settings.
    if (toplevel.empty() || toplevel.find('/') != std::string::npos ||
        !hasSchema("org.mate.panel.toplevel.background"))
        return std::nullopt;
    const std::string path = "/org/mate/panel/toplevels/" + toplevel + "/background/";
    GSettings* background =
        g_settings_new_with_path("org.mate.panel.toplevel.background", path.c_str());
    const int type = g_settings_get_enum(background, "type");
    gchar* colour = g_settings_get_string(background, "color");
    const std::string value = colour ? colour : "";
    g_free(colour);
    g_object_unref(background);
    constexpr int colourType = 1; // org.mate.panel.PanelBackgroundType 'color'
    if (type != colourType)
        return std::nullopt;
    return panelColourIsDark(value);
}

} // namespace

std::optional<bool> matePanelDarkMode() {
    if (!hasSchema("org.mate.interface"))
        return std::nullopt;
    if (hasSchema("org.mate.panel") && hasSchema("org.mate.panel.object")) {
        // A panel colour that cannot be judged is returned as nullopt; the theme is asked only
        // where the panel has no colour of its own.
        if (const auto own = ownPanelColour(trayToplevel()))
            return *own;
    }
    GSettings* interface = g_settings_new("org.mate.interface");
    gchar* theme = g_settings_get_string(interface, "gtk-theme");
    const std::string name = theme ? theme : "";
    g_free(theme);
    g_object_unref(interface);
    return gtkThemeNamedIsDark(name, themeDirectories());
}

} // namespace ondrala::linux_desktop
