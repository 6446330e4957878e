#include "platform/linux/desktop/LinuxDesktop.h"

#include "platform/linux/desktop/DesktopEntries.h"
#include "platform/linux/desktop/DesktopSession.h"
#include "platform/linux/desktop/DesktopTools.h"
#include "platform/linux/desktop/GSettingsPictures.h"
#include "platform/linux/desktop/QtScreens.h"
#include "platform/linux/desktop/RestoreRecord.h"
#include "platform/linux/desktop/UnsupportedPictures.h"
#include "platform/linux/desktop/X11Applications.h"
#include "platform/linux/desktop/XfcePictures.h"

#include <QGuiApplication>

#include <cstdlib>

namespace ondrala::linux_desktop {

namespace {

// Used when no X11 connection opens: callers see no running applications and need no null check.
class NoApplications : public Applications {
  public:
    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override {
        return {};
    }
};

// An unset variable reads as an empty string, because building a std::string from getenv's null
// pointer is undefined behaviour.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::unique_ptr<DesktopPictures> picturesFor(DesktopFamily family,
                                             std::shared_ptr<RestoreRecord> record,
                                             std::shared_ptr<X11Connection> x,
                                             std::shared_ptr<XfdesktopHealth> health,
                                             std::vector<std::string>& notices) {
    // Stays empty for DesktopFamily::Other, which is how the notices below tell an unknown desktop
    // from a known one whose schema is missing. Xfce returns before that matters.
    std::optional<GSettingsBackground> background;
    switch (family) {
    case DesktopFamily::Xfce:
        return std::make_unique<XfcePictures>(std::move(record), std::move(x), std::move(health));
    case DesktopFamily::Gnome:
        background = gnomeBackground();
        break;
    case DesktopFamily::Cinnamon:
        background = cinnamonBackground();
        break;
    case DesktopFamily::Mate:
        background = mateBackground();
        break;
    case DesktopFamily::Other:
        break;
    }
    // Knowing the family is not enough: a MATE session without the schema falls through to a
    // notice and UnsupportedPictures.
    if (background && hasSchema(background->schema))
        return std::make_unique<GSettingsPictures>(*background, std::move(record));
    const std::string desktop = environment("XDG_CURRENT_DESKTOP");
    if (background) {
        notices.push_back("Ondrala can't change the desktop picture: the settings schema " +
                          background->schema +
                          " is not installed. Going live leaves the "
                          "picture as it is.");
    } else {
        notices.push_back("Ondrala doesn't know how to change the desktop picture on this "
                          "desktop (" +
                          (desktop.empty() ? std::string("unknown") : desktop) +
                          "). Going live leaves the picture as it is.");
    }
    return std::make_unique<UnsupportedPictures>(desktop.empty() ? "this desktop" : desktop);
}

} // namespace

LinuxDesktop makeLinuxDesktop(const std::optional<std::filesystem::path>& supportDir) {
    LinuxDesktop desktop;
    const DesktopFamily family = desktopFamilyFrom(environment("XDG_CURRENT_DESKTOP"));
    // Without a support directory the record has no file and refuses to keep anything.
    auto record = std::make_shared<RestoreRecord>(
        supportDir ? std::optional(*supportDir / "desktop-restore.json") : std::nullopt);
    std::shared_ptr<X11Connection> x = X11Connection::open();
    std::shared_ptr<XfdesktopHealth> health;
    // Stays null on other desktops; XfcePictures and the tool table get the same object.
    if (family == DesktopFamily::Xfce)
        health = std::make_shared<XfdesktopHealth>(environment("DISPLAY"));

    desktop.screens = std::make_unique<QtScreens>();
    desktop.pictures = picturesFor(family, record, x, health, desktop.startupNotices);

    // Either sign is enough: a Qt program running through XWayland has the platform name "xcb",
    // and then only the session type shows that Wayland is in use.
    const bool wayland = QGuiApplication::platformName().startsWith(QStringLiteral("wayland")) ||
                         environment("XDG_SESSION_TYPE") == "wayland";
    // X11 works under Wayland too, through XWayland, so the connection decides the backend and the
    // session type only adds the notice.
    if (x) {
        desktop.applications = std::make_unique<X11Applications>(x);
        if (wayland)
            desktop.startupNotices.push_back(
                "On Wayland Ondrala can hide only applications that run through X11 "
                "(XWayland); others stay visible when going live.");
    } else {
        desktop.applications = std::make_unique<NoApplications>();
        desktop.startupNotices.push_back(
            "On Wayland without X11 Ondrala can't hide other applications or bring OBS "
            "Studio forward when going live; the desktop picture and icons still change.");
    }
    desktop.toolTable = linuxDesktopToolTable(family, health, applicationDirectories());
    return desktop;
}

} // namespace ondrala::linux_desktop
