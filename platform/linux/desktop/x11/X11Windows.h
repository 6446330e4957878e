#pragma once
// Reading and changing the state of other clients' top-level windows (ICCCM
// and EWMH).
#include "platform/linux/desktop/x11/X11Connection.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ondrala::linux_desktop {

enum class WindowState { Withdrawn = 0, Normal = 1, Iconic = 3 };

struct WindowClass {
    std::string instance;
    std::string className;
};

class X11Windows {
  public:
    explicit X11Windows(X11Connection& x) : x_(x) {}

    // The managed top-level windows, oldest first.
    std::vector<xcb_window_t> clientList();
    // The X server's idea of the client's PID (X-Resource), else the
    // window's _NET_WM_PID.
    std::optional<pid_t> processOf(xcb_window_t window);
    std::optional<WindowClass> windowClass(xcb_window_t window);
    // A normal window that wants a taskbar entry.
    bool isTaskbarWindow(xcb_window_t window);
    std::optional<WindowState> state(xcb_window_t window);

    bool hasMark(xcb_window_t window, xcb_atom_t mark);
    void setMark(xcb_window_t window, xcb_atom_t mark);
    void removeMark(xcb_window_t window, xcb_atom_t mark);

    // Requests to the window manager; `awaitLeaving` sends them.
    void requestIconic(xcb_window_t window);
    void requestNormal(xcb_window_t window);
    void requestActive(xcb_window_t window);
    // Sends what is queued and waits until none of `windows` is in `state`
    // any more (a window that has gone counts as out of it), at most about
    // 100 ms: the window manager acts within a few milliseconds, and after
    // that a request it missed can be told from a slow one. The windows still
    // in `state` then.
    std::vector<xcb_window_t> awaitLeaving(const std::vector<xcb_window_t>& windows,
                                           WindowState state);

  private:
    X11Connection& x_;
};

} // namespace ondrala::linux_desktop
