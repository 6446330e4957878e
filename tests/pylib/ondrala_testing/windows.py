"""X windows through xprop, xwininfo and xdotool: the window manager's list,
WM_CLASS, WM_STATE, _NET_WM_STATE, owners and frames."""

import re

from .tools import XDOTOOL, XPROP, XWININFO, run


def root_property(name):
    """The root window's property as text: the value (unquoted), a window's
    id for window properties, or "" when it is not set."""
    text = run([XPROP, "-root", name]) or ""
    # "NAME(TYPE) = value", or "NAME(WINDOW): window id # 0x..." for windows.
    if "window id # " in text:
        return text.split("window id # ", 1)[1].split(",")[0].strip()
    return text.split(" = ", 1)[1].strip('"') if " = " in text else ""


def client_windows():
    """The managed top-level windows (_NET_CLIENT_LIST), oldest first."""
    text = run([XPROP, "-root", "_NET_CLIENT_LIST"]) or ""
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", text.split("#", 1)[-1])] if "#" in text else []


def active_window():
    value = root_property("_NET_ACTIVE_WINDOW")
    return int(value, 16) if value.startswith("0x") else 0


def info(window):
    """WM_CLASS (instance and class), WM_STATE, the title, the owner's PID
    where the client sets it, and whether it is hidden (_NET_WM_STATE)."""
    text = run([XPROP, "-id", str(window), "WM_CLASS", "WM_STATE", "_NET_WM_PID",
                "_NET_WM_NAME", "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE"]) or ""
    klass = re.search(r'WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"', text)
    state = re.search(r"window state: (\w+)", text)
    pid = re.search(r"_NET_WM_PID\(CARDINAL\) = (\d+)", text)
    name = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', text)
    net_state = re.search(r"_NET_WM_STATE\(ATOM\) = (.*)", text)
    kind = re.search(r"_NET_WM_WINDOW_TYPE\(ATOM\) = (.*)", text)
    return {"instance": klass.group(1) if klass else "", "class": klass.group(2) if klass else "",
            "state": state.group(1) if state else "", "pid": int(pid.group(1)) if pid else 0,
            "name": name.group(1) if name else "",
            "hidden": bool(net_state and "_NET_WM_STATE_HIDDEN" in net_state.group(1)),
            "type": kind.group(1) if kind else ""}


def state(window):
    """WM_STATE: "Normal", "Iconic", or "" when the window has none (gone)."""
    text = run([XPROP, "-id", str(window), "WM_STATE"]) or ""
    match = re.search(r"window state: (\w+)", text)
    return match.group(1) if match else ""


def of_class(klass):
    return [w for w in client_windows() if info(w)["class"] == klass]


def new_windows(before, count, classes=None):
    """At least `count` managed windows in Normal state that were not in
    `before` (of the given classes if any), or None."""
    found = []
    for window in client_windows():
        if window in before:
            continue
        details = info(window)
        if details["state"] == "Normal" and (classes is None or details["class"] in classes):
            found.append(window)
    return found if len(found) >= count else None


def frame(window, margin=0):
    """The window's rectangle on screen with its decorations, (x0, y0, x1, y1),
    widened by `margin` on every side."""
    text = run([XWININFO, "-id", str(window), "-frame"]) or ""
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", text).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", text).group(1))
    w = int(re.search(r"Width:\s+(\d+)", text).group(1))
    h = int(re.search(r"Height:\s+(\d+)", text).group(1))
    return (x - margin, y - margin, x + w + margin, y + h + margin)


def visible_named(name):
    """Visible windows whose title matches `name` (a regular expression)."""
    text = run([XDOTOOL, "search", "--onlyvisible", "--name", name]) or ""
    return [int(w) for w in text.split()]


def minimize(window):
    run([XDOTOOL, "windowminimize", str(window)], check=True)
