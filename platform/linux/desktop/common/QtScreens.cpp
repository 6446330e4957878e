#include "platform/linux/desktop/common/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>

namespace ondrala::linux_desktop {

std::vector<Screen> QtScreens::screens() const {
    std::vector<Screen> result;
    for (QScreen* screen : QGuiApplication::screens()) {
        // The output name is what the desktop keys its pictures by and stays
        // the same across restarts; a Linux screen has no display number.
        const std::string name = screen->name().toStdString();
        result.push_back(Screen{name, std::nullopt, name});
    }
    return result;
}

} // namespace ondrala::linux_desktop
