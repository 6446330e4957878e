#include "app/AppDelegate.h"
#include "app/PreferenceValues.h"
#include "backdrops/BackdropPng.h"
#include "session/AtomicFile.h"

#include <system_error>

namespace ondrala {

Backdrop AppDelegate::currentBackdrop() const {
    const std::string chosen = readText(defaults_.objectForKey("color")).value_or("Dark Grey");
    for (const Backdrop& backdrop : backdrops) {
        if (backdrop.name == chosen)
            return backdrop;
    }
    return backdrops.front();
}

std::optional<std::filesystem::path> AppDelegate::backdropFile(const Backdrop& backdrop) {
    const auto dir = supportDir();
    if (!dir)
        return std::nullopt;
    const std::filesystem::path file = *dir / ("backdrop-" + backdrop.hex + ".png");
    std::error_code ec;
    if (std::filesystem::exists(file, ec))
        return file; // used as found, whatever it holds
    // The file is never replaced once there, so it must never be left half
    // written: a failure leaves no file, and the next use tries again.
    if (const auto png = renderBackdropPng(backdrop.color()))
        (void)writeFileAtomically(file, *png);
    return file;
}

void AppDelegate::applyBackdrop() {
    const Backdrop backdrop = currentBackdrop();
    const auto file = backdropFile(backdrop);
    if (!file)
        return;
    const PictureOptions options{ImageScaling::AxesIndependently, true, backdrop.color()};
    for (const Screen& screen : platform_.screens->screens())
        (void)platform_.pictures->setDesktopImage(screen, file->string(), options);
}

std::string AppDelegate::screenID(const Screen& screen) const {
    if (screen.displayNumber)
        return std::to_string(*screen.displayNumber);
    return screen.localizedName;
}

} // namespace ondrala
