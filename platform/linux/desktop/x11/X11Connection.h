#pragma once
// One connection to the X server with the EWMH atoms, shared by the parts that
// read the root window and other clients' windows.
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrala::linux_desktop {

class X11Connection {
  public:
    // nullptr when no X server can be reached ($DISPLAY unset or refused).
    static std::shared_ptr<X11Connection> open();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
    xcb_window_t root() const { return root_; }
    int screenNumber() const { return screenNumber_; }

    // The workspace shown now and how many there are; nullopt when the window
    // manager does not say.
    std::optional<std::uint32_t> currentDesktop();
    std::optional<std::uint32_t> numberOfDesktops();
    // An atom by name, created when missing.
    xcb_atom_t atom(const std::string& name);
    // The one 32-bit value of `window`'s property `name` (of `type`: a window,
    // a pixmap, a cardinal); nullopt when the window or the property is not
    // there, or holds something else.
    std::optional<std::uint32_t> property32(xcb_window_t window, const std::string& name,
                                            xcb_atom_t type);

  private:
    X11Connection() = default;
    xcb_connection_t* connection_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    xcb_window_t root_ = 0;
    int screenNumber_ = 0;
};

} // namespace ondrala::linux_desktop
