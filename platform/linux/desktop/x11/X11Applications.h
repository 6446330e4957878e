#pragma once
// Other applications as X11 shows them: the managed top-level windows
// (_NET_CLIENT_LIST) grouped by the process that owns them.
//
// X11 has no hiding of a whole application, so it is emulated: hiding
// iconifies the windows that are open now and marks each with a property of
// our own; the application counts as hidden while any window carries the
// mark; unhiding restores the marked windows that are still iconified and
// removes every mark. Windows the user minimised carry no mark and stay
// minimised. The mark lives on the windows, so it outlives a crash of ours.
#include "platform/Applications.h"
#include "platform/linux/desktop/x11/X11Connection.h"

#include <memory>

namespace ondrala::linux_desktop {

// The window property that marks a window we iconified.
inline constexpr const char* hiddenMarkProperty = "_ONDRALA_HIDDEN";

class X11Applications : public Applications {
  public:
    explicit X11Applications(std::shared_ptr<X11Connection> x);
    // Our own process is never listed.
    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override;

  private:
    std::shared_ptr<X11Connection> x_;
};

} // namespace ondrala::linux_desktop
