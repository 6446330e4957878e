#include "platform/linux/desktop/mate/CajaPictureWatch.h"

#include <cstdlib>
#include <optional>

namespace ondrala::linux_desktop {

namespace {

bool cajaDrawsTheDesktop(X11Connection& x) {
    const auto window = x.property32(x.root(), "CAJA_DESKTOP_WINDOW_ID", XCB_ATOM_WINDOW);
    if (!window)
        return false;
    // The property outlives a caja that was killed: only a window on screen
    // draws anything.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        x.connection(), xcb_get_window_attributes(x.connection(), *window), nullptr);
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

std::optional<std::uint32_t> rootPicture(X11Connection& x) {
    return x.property32(x.root(), "_XROOTPMAP_ID", XCB_ATOM_PIXMAP);
}

} // namespace

std::function<bool()> watchCajaPicture(const std::shared_ptr<X11Connection>& x) {
    if (!x || !cajaDrawsTheDesktop(*x))
        return [] { return true; };
    // Each picture set as the root's is a new pixmap, the old one freed after.
    return [x, before = rootPicture(*x)] {
        const auto now = rootPicture(*x);
        return now && now != before;
    };
}

} // namespace ondrala::linux_desktop
