/*
 * Picks a desktop family by taking the names of a colon-separated list from the left and looking
 * each one up, in lower case, in a fixed table. The first hit ends the search; an empty list or
 * one of unknown names gives Other.
 */
#include "platform/linux/desktop/DesktopSession.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace ondrala::linux_desktop {

namespace {

// The cast through unsigned char matters: std::tolower is undefined for negative char values.
std::string lowercase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Names here must be in lower case and complete, because the lookup compares whole names.
constexpr std::array<std::pair<std::string_view, DesktopFamily>, 10> knownDesktops{{
    {"xfce", DesktopFamily::Xfce},
    {"gnome", DesktopFamily::Gnome},
    {"gnome-classic", DesktopFamily::Gnome},
    {"ubuntu", DesktopFamily::Gnome},
    {"budgie", DesktopFamily::Gnome},
    {"pantheon", DesktopFamily::Gnome},
    {"unity", DesktopFamily::Gnome},
    {"x-cinnamon", DesktopFamily::Cinnamon},
    {"cinnamon", DesktopFamily::Cinnamon},
    {"mate", DesktopFamily::Mate},
}};

} // namespace

DesktopFamily desktopFamilyFrom(std::string_view xdgCurrentDesktop) {
    std::string_view rest = xdgCurrentDesktop;
    while (!rest.empty()) {
        // With "Foo:XFCE" the first round finds nothing for "foo" and the second matches "xfce";
        // without a colon, npos takes the rest.
        const auto colon = rest.find(':');
        const std::string name = lowercase(rest.substr(0, colon));
        for (const auto& [known, family] : knownDesktops) {
            if (name == known)
                return family;
        }
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return DesktopFamily::Other;
}

const char* displayName(DesktopFamily family) {
    switch (family) {
    case DesktopFamily::Xfce:
        return "XFCE";
    case DesktopFamily::Gnome:
        return "GNOME";
    case DesktopFamily::Cinnamon:
        return "Cinnamon";
    case DesktopFamily::Mate:
        return "MATE";
    case DesktopFamily::Other:
        break;
    }
    return "this desktop";
}

} // namespace ondrala::linux_desktop
