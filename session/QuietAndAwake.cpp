#include "app/AppDelegate.h"

#include <chrono>

namespace ondrala {

void AppDelegate::silenceNotificationsWhileLive() {
    // Where the desktop has no do-not-disturb Ondrala knows, the menu says
    // so; telling it again at every Go Live would only get in the way.
    if (!silence_.supported())
        return;
    if (Status silenced = silence_.silence(); !silenced) {
        // Told once the command has finished: a command from another program
        // is answered first, not held until the alert is closed.
        platform_.timers->runAfter(std::chrono::milliseconds(0),
                                   [self = shared_from_this(), why = silenced.description()] {
                                       self->alert("Couldn't silence notifications", why);
                                   });
    }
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
