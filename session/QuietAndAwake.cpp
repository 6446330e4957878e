#include "app/AppDelegate.h"

namespace ondrala {

void AppDelegate::silenceNotificationsWhileLive() {
    // Where the desktop has no do-not-disturb Ondrala knows, the menu says
    // so; telling it again at every Go Live would only get in the way.
    if (!silence_.supported())
        return;
    if (Status silenced = silence_.silence(); !silenced)
        alert("Couldn't silence notifications", silenced.description());
}

void AppDelegate::keepScreenAwakeWhileLive() {
    keepAwake_.hold([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->refresh();
    });
}

void AppDelegate::toggleSilenceNotifications() {
    const bool on = !silenceNotifications();
    setSilenceNotifications(on);
    if (isLive()) {
        if (on) {
            silenceNotificationsWhileLive();
        } else if (Status back = silence_.unsilence(); !back) {
            alert("Couldn't put notifications back", back.description());
        }
    }
    refresh();
}

void AppDelegate::toggleKeepAwake() {
    const bool on = !keepAwake();
    setKeepAwake(on);
    if (isLive()) {
        if (on)
            keepScreenAwakeWhileLive();
        else
            keepAwake_.release();
    }
    refresh();
}

} // namespace ondrala
