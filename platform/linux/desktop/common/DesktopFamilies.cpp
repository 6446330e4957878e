/*
 * Holds the table of desktop families and picks one for a session. descriptorFor tries the
 * session's names in order against the whole table and falls back to its last entry, whose start
 * function supplies pictures that are unsupported and a notice saying so.
 */
#include "platform/linux/desktop/common/DesktopFamilies.h"

#include "platform/linux/desktop/common/AsciiText.h"
#include "platform/linux/desktop/common/UnsupportedPictures.h"

#include <algorithm>
#include <cctype>

namespace ondrala::linux_desktop {

namespace {

DesktopFamilyServices startOther(const DesktopContext& context) {
    const std::string desktop =
        context.currentDesktop.empty() ? std::string("unknown") : context.currentDesktop;
    DesktopFamilyServices services;
    services.pictures = std::make_unique<UnsupportedPictures>(desktop);
    services.notices.push_back("Ondrala doesn't know how to change the desktop picture on this "
                               "desktop (" +
                               desktop + "). Going live leaves the picture as it is.");
    return services;
}

} // namespace

StreamingApp obsStudio() {
    return {"com.obsproject.Studio.desktop", "OBS"};
}

DesktopFamilyDescriptor otherDesktop() {
    return {DesktopFamily::Other, {}, obsStudio(), startOther};
}

const std::vector<DesktopFamilyDescriptor>& desktopFamilies() {
    // Built on the first call and kept until exit, so the references descriptorFor returns stay
    // valid.
    static const std::vector<DesktopFamilyDescriptor> families{xfceDesktop(),     gnomeDesktop(),
                                                               cinnamonDesktop(), mateDesktop(),
                                                               kdeDesktop(),      otherDesktop()};
    return families;
}

const DesktopFamilyDescriptor& descriptorFor(std::string_view xdgCurrentDesktop) {
    const auto& families = desktopFamilies();
    std::string_view rest = xdgCurrentDesktop;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        // For "X-Cinnamon" no colon is found, so substr takes all that is left, and the lower-case
        // "x-cinnamon" is what the table holds.
        const std::string name = asciiLowercase(rest.substr(0, colon));
        for (const auto& family : families) {
            const auto& names = family.sessionNames;
            if (std::find(names.begin(), names.end(), name) != names.end())
                return family;
        }
        // Must come before the removal below: npos + 1 wraps to 0, which would remove nothing and
        // loop for ever.
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    // otherDesktop lists no names and is reached only here, so it has to stay last in the table.
    return families.back();
}

} // namespace ondrala::linux_desktop
