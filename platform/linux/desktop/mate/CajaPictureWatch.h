#pragma once
// Whether caja has drawn the desktop's new picture. While its icons are shown
// caja draws the picture in its own desktop window, fading to a new one
// (about 1.1 s by default, after about 0.25 s to load it), and only then sets
// it as the root window's picture (_XROOTPMAP_ID): what shows once that
// window goes with the icons. Hidden sooner, the old picture stays on screen
// unless mate-settings-daemon draws the new one, which it does only when it
// happens to be set up to (see MateDesktop.cpp).
#include "platform/linux/desktop/x11/X11Connection.h"

#include <functional>
#include <memory>

namespace ondrala::linux_desktop {

// Begun before the picture changes: says whether the root window has had a
// new picture since. Says so at once where caja draws no desktop now (no
// window named by the root window's CAJA_DESKTOP_WINDOW_ID, or not on
// screen): there is nothing to wait for.
std::function<bool()> watchCajaPicture(const std::shared_ptr<X11Connection>& x);

} // namespace ondrala::linux_desktop
