#include "app/AppDelegate.h"

#include <chrono>

namespace ondrala {

StreamingAppFollower::Session AppDelegate::followerSession() {
    StreamingAppFollower::Session session;
    session.isLive = [this] { return isLive(); };
    // OBS is on air already: it is not opened a second time.
    session.goLive = [this] { return requestGoLive(/*openStreamingApp=*/false); };
    session.endLive = [this] { return requestEndLive(); };
    session.changed = [this] { refresh(); };
    // Told after the event has been handled, not inside the link's call.
    session.tell = [this](const std::string& title, const std::string& text) {
        platform_.timers->runAfter(
            std::chrono::milliseconds(0),
            [self = shared_from_this(), title, text] { self->alert(title, text); });
    };
    return session;
}

void AppDelegate::chooseFollowOBS(const MenuItem& sender) {
    if (!sender.representedObject)
        return;
    const FollowMode mode = followModeFromKey(*sender.representedObject);
    setFollowOBS(mode);
    follower_.follow(mode);
    refresh();
}

} // namespace ondrala
