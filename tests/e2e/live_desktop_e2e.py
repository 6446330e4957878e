#!/usr/bin/env python3
"""Going live and ending live with the real ondrala program on a real (virtual)
XFCE desktop with two monitors, checked by reading the desktop itself: xfconf,
the windows' states, and the screen's pixels.

Usage: live_desktop_e2e.py PROGRAM SCENARIO
Run inside a desktop started by scripts/virtual-desktop.sh --monitors 2, in a
network namespace of its own (unshare -n) so that OBS Studio reaches nothing.
Scenarios: golive, cycles, color, crash, gnome; and demo (screenshots for
scripts/headless-demo.sh).
"""
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAM = None
DATA_HOME = os.environ.get("XDG_DATA_HOME", "")
SUPPORT = os.path.join(DATA_HOME, "Ondrala")
STATE_FILE = os.path.join(SUPPORT, "live-state.json")
RECORD_FILE = os.path.join(SUPPORT, "desktop-restore.json")
PICTURES = {"DUMMY0": "/usr/share/backgrounds/xfce/xfce-teal.jpg",
            "DUMMY1": "/usr/share/backgrounds/xfce/xfce-stripes.png"}
DARK_GREY = "#2B2B2B"
NAVY = "#14213D"
# Spots on each monitor that no window covers.
SPOTS = {"DUMMY0": (480, 300), "DUMMY1": (1440, 300)}
# Where xfdesktop puts the desktop's icons: the top left of DUMMY0.
ICONS = (0, 30, 110, 230)
PANEL = (0, 0, 1920, 34)
WORK = tempfile.mkdtemp(prefix="ondrala-e2e-")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, predicate, timeout=15.0, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


def run(*args, env=None):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=60, env=env)
    return result.stdout.strip() if result.returncode == 0 else None


def gdbus(dest, path, method, *args):
    return run("/usr/bin/gdbus", "call", "--session", "--dest", dest, "--object-path", path,
               "--method", method, "--", *args)


# --- the desktop ------------------------------------------------------------

def xfconf(prop):
    return run("/usr/bin/xfconf-query", "-c", "xfce4-desktop", "-p", prop)


def set_xfconf(prop, kind, value):
    run("/usr/bin/xfconf-query", "-c", "xfce4-desktop", "-p", prop, "-n", "-t", kind, "-s", value)


def root_property(name):
    text = run("/usr/bin/xprop", "-root", name) or ""
    # "NAME(TYPE) = value", or "NAME(WINDOW): window id # 0x..." for windows.
    if "window id # " in text:
        return text.split("window id # ", 1)[1]
    return text.split(" = ", 1)[1].strip('"') if " = " in text else ""


def client_windows():
    text = root_property("_NET_CLIENT_LIST")
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", text)]


def window_info(window):
    text = run("/usr/bin/xprop", "-id", str(window), "WM_CLASS", "WM_STATE", "_NET_WM_PID") or ""
    klass = re.search(r'WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"', text)
    state = re.search(r"window state: (\w+)", text)
    pid = re.search(r"_NET_WM_PID\(CARDINAL\) = (\d+)", text)
    return {"class": klass.group(2) if klass else "", "instance": klass.group(1) if klass else "",
            "state": state.group(1) if state else "", "pid": int(pid.group(1)) if pid else 0}


def frame(window):
    """The window's rectangle on screen with its decorations (x0, y0, x1, y1)."""
    text = run("/usr/bin/xwininfo", "-id", str(window), "-frame") or ""
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", text).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", text).group(1))
    w = int(re.search(r"Width:\s+(\d+)", text).group(1))
    h = int(re.search(r"Height:\s+(\d+)", text).group(1))
    return (x - 40, y - 40, x + w + 40, y + h + 40)


def screenshot(name):
    # Uncompressed: the checks read many screenshots.
    path = os.path.join(WORK, name + ".ppm")
    check(run("/usr/bin/import", "-window", "root", path) is not None, "no screenshot")
    return path


def region_colors(path, box):
    x0, y0, x1, y1 = box
    text = run("/usr/bin/convert", path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0),
               "+repage", "-depth", "8", "-unique-colors", "txt:-") or ""
    return set(re.findall(r"#[0-9A-F]{6}", text))


def pixel(path, point):
    return next(iter(region_colors(path, (point[0], point[1], point[0] + 1, point[1] + 1))), "")


_masked = {}


def masked(path, masks):
    key = (path, os.path.getmtime(path), tuple(masks))
    if key not in _masked:
        out = path[:-4] + "-masked.ppm"
        draw = ["-fill", "black"]
        for x0, y0, x1, y1 in masks:
            draw += ["-draw", "rectangle %d,%d %d,%d" % (x0, y0, x1, y1)]
        run("/usr/bin/convert", path, *draw, out)
        _masked[key] = out
    return _masked[key]


def differing_pixels(a, b, masks):
    """Pixels that differ between two screenshots outside the masked boxes."""
    masked_ = [masked(a, masks), masked(b, masks)]
    result = subprocess.run(["/usr/bin/compare", "-metric", "AE", masked_[0], masked_[1], "null:"],
                            capture_output=True, text=True, timeout=60)
    return int(float(result.stderr.split()[0]))


def set_users_pictures():
    for monitor, picture in PICTURES.items():
        for k in range(4):
            base = "/backdrop/screen0/monitor%s/workspace%d/" % (monitor, k)
            set_xfconf(base + "last-image", "string", picture)
            set_xfconf(base + "image-style", "int", "5")
    wait_until("the user's pictures", lambda: root_property("XFDESKTOP_IMAGE_FILE_0") ==
               PICTURES["DUMMY0"] and root_property("XFDESKTOP_IMAGE_FILE_1") == PICTURES["DUMMY1"])


def icons_style():
    return xfconf("/desktop-icons/style")


# --- the program, through its status item's menu ----------------------------

class Ondrala:
    def __init__(self, extra_env=None):
        env = dict(os.environ)
        env.update(extra_env or {})
        self.env = env
        self.process = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(WORK, "ondrala.log"), "a"))
        self.service = wait_until("ondrala's status item", self._find_item, timeout=30)

    def _find_item(self):
        text = gdbus("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                     "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                     "RegisteredStatusNotifierItems") or ""
        for item in re.findall(r"'([^']+)'", text):
            service, _, path = item.partition("/")
            ident = gdbus(service, "/" + path, "org.freedesktop.DBus.Properties.Get",
                          "org.kde.StatusNotifierItem", "Id") or ""
            if "'ondrala'" in ident:
                return service
        return None

    def labels(self):
        text = gdbus(self.service, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "0", "-1",
                     "['label']") or ""
        starts = [(m.start(), int(m.group(1))) for m in re.finditer(r"<\((\d+), \{", text)]
        items = []
        for i, (pos, ident) in enumerate(starts):
            end = starts[i + 1][0] if i + 1 < len(starts) else len(text)
            label = re.search(r"'label': <'([^']*)'>", text[pos:end])
            if label:
                items.append((ident, label.group(1)))
        return items

    def click(self, label):
        ident = next((i for i, l in self.labels() if l == label), None)
        check(ident is not None, "no menu item %r in %r" % (label, self.labels()))
        gdbus(self.service, "/MenuBar", "com.canonical.dbusmenu.Event", str(ident), "clicked",
              "<0>", "0")

    def is_live_in_menu(self):
        return any(l == "End Live (restore desktop)" for _, l in self.labels())

    def toggle(self, label, live_after):
        """Clicks and returns the seconds until the program has redrawn its
        menu, which it does last in going live and ending live."""
        start = time.monotonic()
        self.click(label)
        wait_until("the menu after " + label, lambda: self.is_live_in_menu() == live_after)
        return time.monotonic() - start

    def go_live(self):
        return self.toggle("Go Live", True)

    def end_live(self):
        return self.toggle("End Live (restore desktop)", False)

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(timeout=10)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.kill()


class Clients:
    """A few real application windows; one of them minimised by the user."""

    def __init__(self):
        self.processes = [
            subprocess.Popen(["/usr/bin/xterm", "-geometry", "40x8+200+650"],
                             stderr=subprocess.DEVNULL),
            subprocess.Popen(["/usr/bin/xlogo", "-geometry", "150x150+1300+650"]),
            subprocess.Popen(["/usr/bin/xlogo", "-geometry", "150x150+1600+650"]),
        ]
        self.windows = wait_until("the clients' windows", self._windows)
        self.minimised = self.windows[2]
        run("/usr/bin/xdotool", "windowminimize", str(self.minimised))
        wait_until("the user's minimising", lambda: window_info(self.minimised)["state"] == "Iconic")
        self.masks = [frame(w) for w in self.windows[:2]]

    def _windows(self):
        found = {}
        for window in client_windows():
            info = window_info(window)
            if info["class"] in ("XTerm", "XLogo") and info["state"] == "Normal":
                found.setdefault(info["class"], []).append(window)
        if len(found.get("XTerm", [])) == 1 and len(found.get("XLogo", [])) == 2:
            logos = sorted(found["XLogo"], key=lambda w: frame(w)[0])
            return [found["XTerm"][0]] + logos
        return None

    def stop(self):
        for process in self.processes:
            process.terminate()
            process.wait(timeout=10)


def use_stand_in_for_obs():
    """A desktop entry of OBS Studio's name that starts nothing: for runs that
    go live many times and check the desktop, not OBS."""
    folder = os.path.join(DATA_HOME, "applications")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "com.obsproject.Studio.desktop"), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=OBS Studio\nExec=/bin/true\n")


# --- checks -----------------------------------------------------------------

def check_live_desktop(color, what):
    def shows_backdrop_without_icons():
        shot = screenshot("live")
        return (all(pixel(shot, SPOTS[m]) == color for m in SPOTS) and
                region_colors(shot, ICONS) == {color}) and shot
    try:
        shot = wait_until(what, shows_backdrop_without_icons, timeout=10)
    except Failure:
        shot = screenshot("live")
        raise Failure("%s: monitors show %s, icon area %s, not %s" % (
            what, [pixel(shot, SPOTS[m]) for m in SPOTS], sorted(region_colors(shot, ICONS))[:5],
            color))
    check(icons_style() == "0", what + ": icon style %r" % icons_style())
    return shot


def check_restored_desktop(before, masks, what):
    def same_as_before():
        return differing_pixels(before, screenshot("after"), masks) == 0
    try:
        wait_until(what + ": the desktop as before, pixel for pixel", same_as_before, timeout=15)
    except Failure:
        raise Failure("%s: %d pixels differ (see %s)" % (
            what, differing_pixels(before, screenshot("after"), masks), WORK))
    check(icons_style() == "2", what + ": icon style %r" % icons_style())
    check(not os.path.exists(STATE_FILE), what + ": the state file is still there")
    check(not os.path.exists(RECORD_FILE), what + ": the restore record is still there")


def check_state_file():
    with open(STATE_FILE) as f:
        state = json.load(f)
    check(state == {"wallpapers": PICTURES, "hidIcons": True}, "state file: %r" % state)


# --- scenarios --------------------------------------------------------------

def scenario_golive():
    set_users_pictures()
    clients = Clients()
    ondrala = Ondrala()
    try:
        before = screenshot("before")
        ondrala.go_live()
        check_state_file()
        check_live_desktop(DARK_GREY, "live")
        obs = wait_until("OBS Studio's window", lambda: [w for w in client_windows()
                                                         if window_info(w)["class"] == "obs"],
                         timeout=60)
        # 1.5 s after going live the others are iconified; OBS stays.
        wait_until("the other applications hidden", lambda: all(
            window_info(w)["state"] == "Iconic" for w in clients.windows), timeout=10)
        check(all(window_info(w)["state"] == "Normal" for w in obs),
              "OBS's windows: %r" % [window_info(w) for w in obs])
        masks = clients.masks + [PANEL] + [frame(w) for w in obs]

        ondrala.end_live()
        wait_until("the hidden windows restored", lambda: all(
            window_info(w)["state"] == "Normal" for w in clients.windows[:2]))
        check(window_info(clients.minimised)["state"] == "Iconic",
              "the window the user minimised stays minimised")
        masks += [frame(w) for w in obs if w in client_windows()]
        check_restored_desktop(before, masks, "after End Live")
    finally:
        ondrala.stop()
        clients.stop()


def scenario_cycles():
    use_stand_in_for_obs()
    set_users_pictures()
    clients = Clients()
    ondrala = Ondrala()
    masks = clients.masks + [PANEL]
    go, end = [], []
    try:
        before = screenshot("before")
        for cycle in range(1, 31):
            go.append(ondrala.go_live())
            check_live_desktop(DARK_GREY, "cycle %d live" % cycle)
            # Let the hiding task run before ending, as a user would.
            time.sleep(1.6)
            end.append(ondrala.end_live())
            check_restored_desktop(before, masks, "cycle %d ended" % cycle)
            check(window_info(clients.minimised)["state"] == "Iconic", "minimised window")
    finally:
        ondrala.stop()
        clients.stop()
        if go:
            print("Go Live: median %.0f ms over %d (min %.0f, max %.0f)" % (
                statistics.median(go) * 1000, len(go), min(go) * 1000, max(go) * 1000))
        if end:
            print("End Live: median %.0f ms over %d (min %.0f, max %.0f)" % (
                statistics.median(end) * 1000, len(end), min(end) * 1000, max(end) * 1000))


def scenario_color():
    use_stand_in_for_obs()
    set_users_pictures()
    ondrala = Ondrala()
    try:
        before = screenshot("before")
        ondrala.go_live()
        check_live_desktop(DARK_GREY, "live")
        ondrala.click("Navy")
        check_live_desktop(NAVY, "after choosing Navy")
        ondrala.end_live()
        check_restored_desktop(before, [PANEL], "after End Live")
    finally:
        ondrala.stop()


def scenario_crash():
    use_stand_in_for_obs()
    set_users_pictures()
    clients = Clients()
    ondrala = Ondrala()
    try:
        before = screenshot("before")
        ondrala.go_live()
        check_live_desktop(DARK_GREY, "live")
        wait_until("the other applications hidden", lambda: all(
            window_info(w)["state"] == "Iconic" for w in clients.windows), timeout=10)
        ondrala.kill()
        check(os.path.exists(STATE_FILE), "the state file outlives the program")

        ondrala = Ondrala()
        wait_until("the live menu after a restart", ondrala.is_live_in_menu)
        ondrala.end_live()
        wait_until("the hidden windows restored", lambda: all(
            window_info(w)["state"] == "Normal" for w in clients.windows[:2]))
        check(window_info(clients.minimised)["state"] == "Iconic", "minimised window")
        check_restored_desktop(before, clients.masks + [PANEL], "after End Live")
    finally:
        ondrala.stop()
        clients.stop()


def scenario_gnome():
    """The GNOME family's settings on the keyfile backend."""
    use_stand_in_for_obs()
    env = {"XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "keyfile"}
    genv = dict(os.environ, **env)
    schema = "org.gnome.desktop.background"
    users = {"picture-uri": "'file:///usr/share/backgrounds/xfce/xfce-teal.jpg'",
             "picture-uri-dark": "'file:///usr/share/backgrounds/xfce/xfce-stripes.png'",
             "picture-options": "'zoom'", "primary-color": "'#102030'",
             "color-shading-type": "'vertical'"}
    for key, value in users.items():
        run("/usr/bin/gsettings", "set", schema, key, value, env=genv)

    def settings():
        return {key: run("/usr/bin/gsettings", "get", schema, key, env=genv) for key in users}
    check(settings() == users, "the user's settings: %r" % settings())
    ondrala = Ondrala(env)
    try:
        ondrala.go_live()
        with open(STATE_FILE) as f:
            state = json.load(f)
        check(state["wallpapers"] == {"DUMMY0": "/usr/share/backgrounds/xfce/xfce-teal.jpg",
                                      "DUMMY1": "/usr/share/backgrounds/xfce/xfce-teal.jpg"},
              "state file: %r" % state)
        backdrop = "'file://%s/backdrop-2B2B2B.png'" % SUPPORT
        live = {"picture-uri": backdrop, "picture-uri-dark": backdrop,
                "picture-options": "'stretched'", "primary-color": "'#2B2B2B'",
                "color-shading-type": "'solid'"}
        check(settings() == live, "live settings: %r" % settings())
        ondrala.end_live()
        check(settings() == users, "after End Live: %r" % settings())
        check(not os.path.exists(RECORD_FILE), "the restore record is still there")
    finally:
        ondrala.stop()


def scenario_demo():
    """One Go Live and End Live for a newcomer, with screenshots kept in
    $ONDRALA_DEMO_DIR."""
    out = os.environ["ONDRALA_DEMO_DIR"]
    if os.environ.get("ONDRALA_DEMO_STAND_IN_OBS"):
        use_stand_in_for_obs()
    set_users_pictures()
    clients = Clients()
    ondrala = Ondrala()
    shots = {}
    try:
        time.sleep(1)
        shots["before"] = screenshot("before")
        ondrala.go_live()
        check_live_desktop(DARK_GREY, "live")
        time.sleep(3)  # OBS Studio's window, and the others hidden 1.5 s after going live
        shots["live"] = screenshot("live")
        ondrala.end_live()
        check_restored_desktop(shots["before"], clients.masks + [PANEL] + [
            frame(w) for w in client_windows() if window_info(w)["class"] == "obs"], "after")
        shots["after"] = screenshot("after")
    finally:
        ondrala.stop()
        clients.stop()
        for name, path in shots.items():
            target = os.path.join(out, name + ".png")
            run("/usr/bin/convert", path, target)
            print("%-6s %s" % (name, target))


SCENARIOS = {"demo": scenario_demo, "golive": scenario_golive, "cycles": scenario_cycles, "color": scenario_color,
             "crash": scenario_crash, "gnome": scenario_gnome}


def main():
    global PROGRAM
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    PROGRAM = sys.argv[1]
    try:
        SCENARIOS[sys.argv[2]]()
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        log = os.path.join(WORK, "ondrala.log")
        if os.path.exists(log):
            sys.stderr.write(open(log).read()[-4000:])
        return 1
    print("passed: " + sys.argv[2])
    shutil.rmtree(WORK, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
