/*
 * Judges the panel's darkness from style sheet text. cinnamonPanelDarkMode reads the theme's name
 * from GSettings, cinnamonStylesheet turns it into a path, and cinnamonPanelIsDark ranks the
 * matching rules and judges the colours that win. Text and background are collected side by side,
 * but the background counts only when the text gives no usable colour.
 */
#include "platform/linux/desktop/cinnamon/CinnamonPanelTheme.h"

#include "platform/linux/desktop/common/ThemeColours.h"
#include "platform/linux/desktop/gnome/GSettingsPictures.h"
#include "session/AtomicFile.h"

#include <gio/gio.h>

namespace ondrala::linux_desktop {

namespace {

// How strongly a selector names the panel: 2 for its id, 1 for an edge's
// class, 0 for anything else (a state, a descendant: not the panel itself).
int panelRank(const std::string& selector) {
    if (selector == "#panel")
        return 2;
    for (const char* edge : {".panel-top", ".panel-bottom", ".panel-left", ".panel-right"}) {
        if (selector == edge)
            return 1;
    }
    return 0;
}

struct Ranked {
    int rank = 0;
    std::optional<CssColour> colour;
};

// After a "#panel" rule (rank 2), a later ".panel-top" rule (rank 1) changes nothing, while a
// second "#panel" rule replaces the first.
void keep(Ranked& kept, int rank, const std::string& value) {
    // The cascade: a stronger selector wins, a later rule of the same
    // strength replaces an earlier one.
    if (rank < kept.rank)
        return;
    kept = {rank, parseCssColour(value)};
}

} // namespace

std::filesystem::path cinnamonStylesheet(const std::string& name,
                                         const std::vector<std::filesystem::path>& themeDirs,
                                         const std::filesystem::path& builtIn) {
    if (name.empty())
        return builtIn;
    return findThemeFile(name, "cinnamon/cinnamon.css", themeDirs).value_or(builtIn);
}

std::optional<bool> cinnamonPanelIsDark(std::string_view css) {
    Ranked text, background;
    for (const CssRule& rule : cssRules(css)) {
        int rank = 0;
        // A rule counts at its strongest selector: ".panel-top, #panel" has rank 2.
        for (const std::string& selector : rule.selectors)
            rank = std::max(rank, panelRank(selector));
        if (rank == 0)
            continue;
        for (const auto& [name, value] : rule.declarations) {
            if (name == "color")
                keep(text, rank, value);
            else if (name == "background-color" || name == "background-gradient-start")
                keep(background, rank, value);
        }
    }
    // Light text means a dark panel, hence the negation. A colour less than half opaque says
    // little about what is seen, so it is passed over.
    if (text.colour && text.colour->alpha >= 0.5)
        return !isDarkColour(*text.colour);
    if (background.colour && background.colour->alpha >= 0.5)
        return isDarkColour(*background.colour);
    return std::nullopt;
}

std::optional<bool> cinnamonPanelDarkMode() {
    // g_settings_new ends the program when the schema is missing, so this check has to come first.
    if (!hasSchema("org.cinnamon.theme"))
        return std::nullopt;
    GSettings* settings = g_settings_new("org.cinnamon.theme");
    gchar* name = g_settings_get_string(settings, "name");
    // Copied into a std::string because the GLib string is freed on the next line.
    const std::string theme = name ? name : "";
    g_free(name);
    g_object_unref(settings);
    const auto css =
        readWholeFile(cinnamonStylesheet(theme, themeDirectories(), cinnamonBuiltInTheme));
    if (!css)
        return std::nullopt;
    return cinnamonPanelIsDark(*css);
}

} // namespace ondrala::linux_desktop
