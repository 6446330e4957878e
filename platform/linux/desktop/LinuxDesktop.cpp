#include "platform/linux/desktop/LinuxDesktop.h"

#include "platform/linux/desktop/QtScreens.h"
#include "platform/linux/desktop/UnsupportedPictures.h"

namespace ondrala::linux_desktop {

namespace {

class NoApplications : public Applications {
public:
    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override {
        return {};
    }
};

} // namespace

LinuxDesktop makeLinuxDesktop(const std::optional<std::filesystem::path>&) {
    LinuxDesktop desktop;
    desktop.screens = std::make_unique<QtScreens>();
    desktop.pictures = std::make_unique<UnsupportedPictures>("this desktop");
    desktop.applications = std::make_unique<NoApplications>();
    return desktop;
}

} // namespace ondrala::linux_desktop
