#pragma once
// What the desktop tells of itself that may mean a screen, a workspace or a
// picture setting is new: a monitor plugged in, a workspace added, a picture
// set. The live session follows these instead of asking the desktop again and
// again; a follower works out itself what, if anything, is new.
#include <functional>
#include <memory>

namespace ondrala {

// Held while the changes are wanted; destroying it unsubscribes, and no call
// comes after that.
class DesktopChangeSubscription {
  public:
    virtual ~DesktopChangeSubscription() = default;
};

class DesktopChanges {
  public:
    virtual ~DesktopChanges() = default;
    // Calls `changed` on the main thread after such a change, possibly more
    // than once for one change and for changes that turn out to be none of
    // these (a setting of the same family); never while nothing happens.
    // Listening costs nothing until subscribed. Never fails: a desktop that
    // tells nothing never calls.
    virtual std::unique_ptr<DesktopChangeSubscription> subscribe(std::function<void()> changed) = 0;
};

} // namespace ondrala
