#include "app/AppDelegate.h"
#include "app/PreferenceValues.h"
#include "backdrops/BackdropPng.h"
#include "session/AtomicFile.h"

#include <algorithm>
#include <set>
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

Status AppDelegate::applyBackdrop() {
    return showBackdrop(false, {});
}

Status AppDelegate::showBackdrop(bool onlyNew, const BackdropStep& step) {
    const Backdrop backdrop = currentBackdrop();
    const auto file = backdropFile(backdrop);
    if (!file)
        return platform_.supportLocation->applicationSupportDirectory().status();
    const PictureOptions options{ImageScaling::AxesIndependently, true, backdrop.color()};
    // Every screen's settings in one journal step: one write to disk before
    // any of them changes.
    std::vector<SettingChange> changes;
    for (const Screen& screen : platform_.screens->screens()) {
        auto screenChanges = platform_.pictures->backdropChanges(screen, file->string(), options);
        if (!screenChanges)
            return Status::failure("The desktop picture of " + screen.localizedName +
                                   " could not be read: " + screenChanges.description());
        changes.insert(changes.end(), screenChanges->begin(), screenChanges->end());
    }
    if (onlyNew) {
        // The journal read once, not once per setting: this runs every second
        // while live.
        std::set<SettingAddress> recorded;
        for (const auto& entry : journal_.entries())
            recorded.insert(entry.address);
        std::erase_if(changes, [&recorded](const SettingChange& change) {
            return recorded.count(change.address) > 0;
        });
    }
    // The icon setting in the same batch, after the pictures: no wait for
    // replies in between.
    changes.insert(changes.end(), step.alsoChange.begin(), step.alsoChange.end());
    const auto isIconChange = [&step](const SettingAddress& address) {
        return std::any_of(step.alsoChange.begin(), step.alsoChange.end(),
                           [&address](const SettingChange& c) { return c.address == address; });
    };
    return journal_.apply(changes, step.alsoRecord, step.alongside, isIconChange);
}

bool AppDelegate::isBackdropFile(const std::string& path) {
    const auto dir = supportDir();
    if (!dir)
        return false;
    for (const Backdrop& backdrop : backdrops) {
        if (path == (*dir / ("backdrop-" + backdrop.hex + ".png")).string())
            return true;
    }
    return false;
}

std::string AppDelegate::screenID(const Screen& screen) const {
    if (screen.displayNumber)
        return std::to_string(*screen.displayNumber);
    return screen.localizedName;
}

} // namespace ondrala
