#!/usr/bin/env python3
"""The real ondrala program in a real headless KDE Plasma session (5.27 on
Debian 12, 6 on Debian 13: kwin_wayland with two virtual outputs, its
Xwayland and plasmashell), as a Qt wayland client.

Usage: plasma_e2e.py PROGRAM SCENARIO
Run inside `python3 -m ondrala_testing.plasma_desktop run` (with tests/pylib
on PYTHONPATH).
Scenarios:
  tray       the status item in plasmashell's tray and its menu, read and
             clicked over DBusMenu as the panel does: Go Live holds
             plasmashell's notifications and KWin's screen saver, End Live
             gives both back
  wallpaper  the backdrop on both outputs while live, and every wallpaper
             setting of the user's back exactly in plasmashell and in
             plasma-org.kde.plasma.desktop-appletsrc: a customised image on one
             output and the colour plugin on the other, after End Live, after
             the primary output changed while live (Plasma then moves its
             desktops between the outputs), and after a SIGKILL while live,
             a restart and End Live
  windows    the icons and other windows: a file's icon on the desktop, an
             Xwayland xterm, a native Wayland window with the focus and a
             stand-in OBS window; Go Live covers both outputs below every
             window (only the backdrop and OBS on screen) and minimises the
             two but not OBS; End Live shows them in their stacking order
             with the focus back and the icon; the same after a SIGKILL while
             live, a restart (covered again) and End Live, and after a
             SIGKILL while live and `ondrala end-live` with no program
  x11-smoke  the program (xcb) in an X11 Plasma session (Xorg, kwin_x11;
             run inside `plasma_desktop run --x11`): Go Live puts the
             backdrop on both outputs, covers them and minimises an xterm, End
             Live gives back every wallpaper setting exactly, takes the covers
             away and shows the xterm again
"""
import os
import subprocess
import sys

from ondrala_testing import (bus, check, desktop_settings, plasma, plasma_version, tray,
                             wait_until, windows)
from ondrala_testing.program import LIVE_LABEL, OFF_LABEL, Ondrala, scenario_main

SCREEN_SAVER = "org.freedesktop.ScreenSaver"


def command_of(pid):
    with open("/proc/%d/comm" % pid) as f:
        return f.read().strip()


def owner_command(name):
    pid = bus.connection_pid(name)
    return command_of(pid) if pid else None


def from_program(monitor, member, ondrala):
    """The calls of `member` on the screen-saver service that came from the
    program's own connection."""
    return [m for m in monitor.calls(SCREEN_SAVER, member)
            if bus.connection_pid(m["sender"]) == ondrala.pid]


def tray_hosts():
    """The commands behind the registered StatusNotifierHost names."""
    names = bus.call(*bus.DBUS, "org.freedesktop.DBus.ListNames")[0]
    return [owner_command(n) for n in names if n.startswith("org.kde.StatusNotifierHost-")]


def scenario_tray(program, started):
    # kded keeps the list of items; plasmashell's tray shows them.
    check(owner_command(tray.WATCHER[0]) in plasma_version.installed().tray_watchers,
          "Plasma keeps the item list, not %r" % owner_command(tray.WATCHER[0]))
    check(tray.host_registered() and tray_hosts() == ["plasmashell"],
          "plasmashell's tray is the one host: %r" % tray_hosts())
    check(owner_command(SCREEN_SAVER) == "kwin_wayland",
          "KWin serves the screen saver, not %r" % owner_command(SCREEN_SAVER))
    check(plasma.notifications_inhibited() is False, "notifications not held before going live")
    # KWin keeps no list of inhibitors to read back: watch the calls instead.
    monitor = plasma.BusMonitor("type='method_call',interface='%s'" % SCREEN_SAVER,
                                "type='method_return'", "type='error'")
    started.append(monitor)

    ondrala = Ondrala(program, extra_env={"QT_QPA_PLATFORM": "wayland"}).start()
    started.append(ondrala)
    entries = [e for e in tray.registered_items() if e.startswith(ondrala.service + "/")]
    check(len(entries) == 1, "one item of ondrala's in plasmashell's watcher: %r"
          % tray.registered_items())
    check(bus.connection_pid(ondrala.service) == ondrala.pid, "the item is the program's own")
    labels = ondrala.labels()
    check(OFF_LABEL in labels and LIVE_LABEL not in labels, "the menu offers Go Live: %r" % labels)

    ondrala.go_live()
    check(ondrala.is_live_in_menu(), "the menu offers End Live once live")
    wait_until("plasmashell's notifications held while live", plasma.notifications_inhibited)
    inhibits = wait_until("the program's Inhibit on KWin's screen saver",
                          lambda: from_program(monitor, "Inhibit", ondrala))
    check(len(inhibits) == 1, "one Inhibit call: %r" % inhibits)
    reply = wait_until("KWin's answer to Inhibit", lambda: monitor.reply_to(inhibits[0]))
    check(reply["type"] == "method return" and owner_command(reply["sender"]) == "kwin_wayland",
          "KWin granted the inhibition: %r" % reply)
    cookie = reply["args"][0]
    check(not from_program(monitor, "UnInhibit", ondrala), "nothing given back while live")

    ondrala.end_live()
    check(OFF_LABEL in ondrala.labels(), "the menu offers Go Live again")
    wait_until("plasmashell's notifications free after End Live",
               lambda: plasma.notifications_inhibited() is False)
    given_back = wait_until("the program's UnInhibit on KWin's screen saver",
                            lambda: from_program(monitor, "UnInhibit", ondrala))
    check([m["args"] for m in given_back] == [[cookie]],
          "the cookie KWin gave (%r) handed back once: %r" % (cookie, given_back))
    check(ondrala.running(), "the program still runs after End Live")


BACKDROP = (0x2B, 0x2B, 0x2B)
# One point low on each output (the left one at 0,0 and the right one at 960,0,
# 960x1080 each), clear of the panel and of the desktop's own items.
POINTS = [(480, 900), (1440, 900)]
USERS_PICTURE = "/usr/share/wallpapers/Next/contents/images/1920x1080.png"


def customise():
    """The user's own: a picture shown at its aspect on one output (FillMode
    1), a plain colour on the other."""
    left, right = sorted(plasma.containments(), key=lambda c: c["geometry"][0])
    picture = USERS_PICTURE if os.path.exists(USERS_PICTURE) else "/usr/share/pixmaps/debian-logo.png"
    plasma.evaluate_script(
        'var d = desktopById(%d); d.wallpaperPlugin = "org.kde.image";'
        'd.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];'
        'd.writeConfig("Image", "file://%s"); d.writeConfig("FillMode", 1);' % (left["id"], picture))
    plasma.evaluate_script(
        'var d = desktopById(%d); d.wallpaperPlugin = "org.kde.color";'
        'd.currentConfigGroup = ["Wallpaper", "org.kde.color", "General"];'
        'd.writeConfig("Color", "20,60,100");' % right["id"])


def settled_state(what):
    """The wallpaper settings, shown and on disk, once plasmashell has written
    its file (it does so lazily, within seconds)."""
    return desktop_settings.settled_snapshot(what)


def back_exactly(before, what):
    """Plasma's wallpaper settings, shown and on disk, as the user had them
    (the file follows within seconds)."""
    desktop_settings.wait_until_back(before, what)


def live_with_backdrop(ondrala, what):
    """Goes live; the backdrop shown on both outputs and set stretched on
    every containment."""
    ondrala.go_live()
    plasma.wait_for_wallpaper(BACKDROP, POINTS, timeout=30)
    for c in plasma.containments():
        check(c["plugin"] == "org.kde.image" and c["config"].get("FillMode") == "0"
              and c["config"].get("Image", "").endswith("backdrop-2B2B2B.png"),
              what + ": the backdrop's settings on containment %r" % (c,))


def ended_exactly(ondrala, before, what):
    """Ends live; the user's wallpaper settings back exactly and the
    backdrop gone from the screen."""
    ondrala.end_live()
    back_exactly(before, what)
    # The settings come back at once; the picture follows them, through a
    # cross-fade that takes seconds where KWin draws without a GPU.
    wait_until(what + ": the backdrop gone from the screen", lambda: (
        lambda shot: all(shot.pixel(x, y) != BACKDROP for x, y in POINTS))(plasma.screenshot()),
        timeout=20, step=0.5)


def live_and_back(ondrala, before, what):
    live_with_backdrop(ondrala, what)
    ended_exactly(ondrala, before, what)


def set_primary(output):
    """Makes `output` the primary one, as the display settings do."""
    result = subprocess.run([plasma.KSCREEN_DOCTOR, "output.%s.priority.1" % output],
                            capture_output=True, text=True, timeout=30,
                            env=dict(os.environ, QT_QPA_PLATFORM="wayland"))
    check(result.returncode == 0, "kscreen-doctor: %s" % result.stderr[-500:])


def scenario_wallpaper(program, started):
    env = {"QT_QPA_PLATFORM": "wayland"}
    fresh = settled_state("a fresh profile")
    ondrala = Ondrala(program, extra_env=env).start()
    started.append(ondrala)
    live_and_back(ondrala, fresh, "a fresh profile")

    customise()
    custom = settled_state("the user's own")
    before_swap = plasma.containments()
    check(custom != fresh, "the user's own wallpapers are set")
    live_and_back(ondrala, custom, "the user's own")

    # The primary output changed while live: Plasma moves its desktops to
    # other outputs (their screen numbers follow the outputs' priority);
    # each desktop still gets its own settings back.
    live_with_backdrop(ondrala, "primary output changed")
    left, right = plasma.outputs_left_to_right()
    set_primary(right)
    wait_until("Plasma's desktops moved with the primary output", lambda: sorted(
        (c["id"], c["geometry"][0]) for c in plasma.containments()) != sorted(
        (c["id"], c["geometry"][0]) for c in before_swap), timeout=20, step=0.5)
    plasma.wait_for_wallpaper(BACKDROP, POINTS, timeout=30)
    ended_exactly(ondrala, custom, "primary output changed")
    set_primary(left)

    # A crash while live: the next start ends live from the journal.
    ondrala.go_live()
    plasma.wait_for_wallpaper(BACKDROP, POINTS, timeout=30)
    ondrala.kill()
    ondrala = Ondrala(program, extra_env=env).start()
    started.append(ondrala)
    check(ondrala.is_live_in_menu(), "live after the restart")
    ondrala.end_live()
    back_exactly(custom, "after the crash")


class XTerm:
    """An X11 application of the user's, away from the points the backdrop
    is looked for at."""

    def __init__(self):
        self.before = windows.client_windows()
        self.process = subprocess.Popen(["/usr/bin/xterm", "-geometry", "40x8+200+200"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        self.window = None

    def wait_for_window(self):
        self.window = wait_until("the xterm's window", lambda: windows.new_windows(
            self.before, 1, classes=("XTerm",)), timeout=15)[0]

    def minimised(self):
        """(ICCCM's WM_STATE says Iconic, KWin has it minimised): both the
        client's and the window manager's view."""
        kwin = [w for w in plasma.kwin_windows() if w["pid"] == self.process.pid]
        return windows.state(self.window) == "Iconic", bool(kwin) and kwin[0]["minimized"]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=10)


def scenario_x11_smoke(program, started):
    check(os.environ.get("XDG_SESSION_TYPE") == "x11" and not os.environ.get("WAYLAND_DISPLAY"),
          "an X11 session")
    term = XTerm()
    started.append(term)
    term.wait_for_window()
    check(term.minimised() == (False, False), "the xterm shown: %r" % (term.minimised(),))
    fresh = settled_state("a fresh profile on X11")
    ondrala = Ondrala(program, extra_env={"QT_QPA_PLATFORM": "xcb"}).start()
    started.append(ondrala)

    live_with_backdrop(ondrala, "X11")
    wait_until("both outputs covered on X11", lambda: covered(ondrala), timeout=15)
    wait_until("the xterm minimised while live", lambda: term.minimised() == (True, True),
               timeout=10)
    ended_exactly(ondrala, fresh, "X11")
    wait_until("the covers taken away on X11", lambda: not covers_of(ondrala), timeout=10)
    wait_until("the xterm shown again after End Live",
               lambda: term.minimised() == (False, False), timeout=10)
    check(ondrala.running(), "the program still runs after End Live")


class GtkWindow:
    """A native Wayland window of the user's (GTK 3), with the given Wayland
    app id."""

    def __init__(self, title, app_id=None):
        self.title = title
        argv = ["/usr/bin/python3", "-m", "ondrala_testing.gtk_window", title]
        self.process = subprocess.Popen(argv + ([app_id] if app_id else []),
                                        env=dict(os.environ, GDK_BACKEND="wayland"),
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        start_new_session=True, text=True)

    def wait_for_window(self):
        check(self.process.stdout.readline().strip() == "shown", self.title + " shown")
        return wait_until(self.title + " in KWin's windows", lambda: self.kwin(), timeout=15)

    def kwin(self):
        found = [w for w in plasma.kwin_windows() if w["pid"] == self.process.pid]
        return found[0] if found else None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=10)


def covers_of(ondrala):
    return [w for w in plasma.kwin_windows() if w["pid"] == ondrala.pid
            and w["caption"].startswith("Ondrala desktop cover ")]


def covered(ondrala):
    """Both outputs under one cover each: kept below every window, out of the
    task bar, fitted to its output."""
    covers = covers_of(ondrala)
    return (sorted(w["geometry"] for w in covers) == [[0, 0, 960, 1080], [960, 0, 960, 1080]]
            and all(w["keepBelow"] and w["skipTaskbar"] and not w["active"] for w in covers))


# Over both outputs, clear of the panel at the bottom.
GRID = [(x, y) for x in range(10, 1920, 60) for y in range(10, 1000, 60)]
ICON_AREA = [(x, y) for x in range(0, 160, 4) for y in range(0, 160, 4)]


def icons_shown():
    """Something drawn over the wallpaper where the desktop puts its first
    icon."""
    shot = plasma.screenshot()
    return len({shot.pixel(x, y) for x, y in ICON_AREA}) > 4


def order(*windows):
    """The windows' stacking, the bottom one first, and which has the focus."""
    now = {w["id"]: w for w in plasma.kwin_windows()}
    listed = [now[w["id"]] for w in windows]
    return ([w["id"] for w in sorted(listed, key=lambda w: w["stack"])],
            [w["id"] for w in listed if w["active"]])


def scenario_windows(program, started):
    desktop = os.path.join(os.environ["HOME"], "Desktop")
    os.makedirs(desktop, exist_ok=True)
    with open(os.path.join(desktop, "notes.txt"), "w") as f:
        f.write("a file on the desktop\n")
    wait_until("the desktop's icon for notes.txt", icons_shown, timeout=30, step=0.5)

    term = XTerm()
    started.append(term)
    term.wait_for_window()
    native = GtkWindow("native-wayland")
    started.append(native)
    native_window = native.wait_for_window()
    check(native_window["wayland"], "a native Wayland window: %r" % native_window)
    obs = GtkWindow("stand-in OBS", "com.obsproject.Studio")
    started.append(obs)
    obs.wait_for_window()
    xterm = wait_until("the xterm in KWin's windows", lambda: [
        w for w in plasma.kwin_windows() if w["pid"] == term.process.pid], timeout=10)[0]
    check(not xterm["wayland"], "the xterm goes through Xwayland")
    # The user's focus on the native window, above the xterm.
    plasma.activate_window(native_window["id"])
    before = wait_until("the native window focused, above the xterm", lambda: (
        lambda o: o if o == ([xterm["id"], native_window["id"]], [native_window["id"]]) else None)(
            order(xterm, native_window)), timeout=10)

    env = {"QT_QPA_PLATFORM": "wayland"}
    ondrala = Ondrala(program, extra_env=env).start()
    started.append(ondrala)
    for attempt in ("going live", "after a crash", "from the command line"):
        ondrala.go_live()
        wait_until(attempt + ": both outputs covered", lambda: covered(ondrala), timeout=15)
        wait_until(attempt + ": the xterm and the native window minimised", lambda: (
            term.minimised()[1] and native.kwin()["minimized"]), timeout=15)
        check(not obs.kwin()["minimized"], attempt + ": the streaming app left on screen")
        if attempt == "going live":
            check(obs.kwin()["active"], "the open streaming app brought forward")
        shot = plasma.wait_for_wallpaper(BACKDROP, POINTS, timeout=30)
        wrong = [(x, y, shot.pixel(x, y)) for x, y in GRID if shot.pixel(x, y) != BACKDROP]
        # The stand-in OBS window, with its shadow, is the one thing above
        # the backdrop.
        x, y, width, height = obs.kwin()["geometry"]
        wrong = [p for p in wrong if not (x - 40 <= p[0] < x + width + 40
                                          and y - 40 <= p[1] < y + height + 40)]
        check(not wrong, attempt + ": only the backdrop on screen (icons covered): %r"
              % wrong[:10])
        if attempt == "going live":
            ondrala.end_live()
        elif attempt == "from the command line":
            # No program left to ask: the command puts the desktop back
            # from the journal itself.
            ondrala.kill()
            ended = subprocess.run([program, "end-live"], env=dict(os.environ, **env),
                                   capture_output=True, text=True, timeout=60)
            check(ended.returncode == 0, "ondrala end-live without the program: %d %s%s"
                  % (ended.returncode, ended.stdout, ended.stderr))
            ondrala = Ondrala(program, extra_env=env).start()
            started.append(ondrala)
            check(not ondrala.is_live_in_menu(), "off once the command ended live")
        else:
            ondrala.kill()
            wait_until("the covers gone with the program", lambda: not [
                w for w in plasma.kwin_windows() if w["caption"].startswith(
                    "Ondrala desktop cover ")], timeout=10)
            ondrala = Ondrala(program, extra_env=env).start()
            started.append(ondrala)
            check(ondrala.is_live_in_menu(), "live after the restart")
            wait_until("covered again after the restart", lambda: covered(ondrala), timeout=15)
            ondrala.end_live()
        wait_until(attempt + ": the windows back in their order, the focus too",
                   lambda: order(xterm, native_window) == before, timeout=15)
        check(not term.minimised()[1] and not native.kwin()["minimized"],
              attempt + ": both shown again")
        wait_until(attempt + ": the covers taken away", lambda: not covers_of(ondrala),
                   timeout=10)
        wait_until(attempt + ": the desktop's icon back", icons_shown, timeout=30, step=0.5)
    check(ondrala.running(), "the program still runs after End Live")


SCENARIOS = {"tray": scenario_tray, "wallpaper": scenario_wallpaper,
             "windows": scenario_windows, "x11-smoke": scenario_x11_smoke}


def main():
    return scenario_main(__doc__, SCENARIOS, sys.argv)


if __name__ == "__main__":
    sys.exit(main())
