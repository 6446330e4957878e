#include "app/AppDelegate.h"

namespace ondrala {

void AppDelegate::pickColor(const MenuItem& sender) {
    if (!sender.representedObject)
        return;
    defaults_.setObject("color", *sender.representedObject);
    if (isLive()) {
        if (Status shown = applyBackdrop(); !shown)
            alert("Couldn't change the backdrop", shown.description());
        // A cover over the icons takes the new colour with the pictures.
        if (sessionHidIcons()) {
            if (Status covered = icons_.recolour(currentBackdrop().color()); !covered)
                alert("Couldn't change the backdrop", covered.description());
        }
    }
    refresh();
}

void AppDelegate::toggleHideApps() {
    setHideApps(!hideApps());
    refresh();
}

void AppDelegate::toggleBlink() {
    setBlinkEnabled(!blinkEnabled());
    refresh();
}

void AppDelegate::toggleHideIcons() {
    setHideIcons(!hideIcons());
    refresh();
}

void AppDelegate::toggleLogin() {
    LoginItem& login = *platform_.loginItem;
    const Status changed =
        login.isEnabled().valueOr(false) ? login.unregisterItem() : login.registerItem();
    if (!changed)
        alert("Couldn't change Open at Login", changed.description());
    refresh();
}

void AppDelegate::alert(const std::string& title, const std::string& text) {
    platform_.alerts->runModal(title, text);
}

void AppDelegate::quit() {
    // Whatever cannot be put back now stays recorded, and the next start
    // shows the session live: Quit asks nothing.
    if (isLive()) {
        (void)restoreDesktop();
        refresh();
    }
    platform_.application->terminate();
}

} // namespace ondrala
