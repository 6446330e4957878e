#!/usr/bin/env python3
"""The real ondrala program in a real headless GNOME Shell (43 or 48) session
(Wayland, two monitors, the AppIndicator, desktop-icons and Ondrala's window
extensions on, gnome-session's idle inhibitor), as a Qt wayland client.

Usage: gnome_e2e.py PROGRAM SCENARIO
Run inside `python3 -m ondrala_testing.gnome_desktop run --session-manager`
(with tests/pylib on PYTHONPATH).
Scenarios:
  live   the user's background settings (some set, some at their default),
         the desktop's icons, a native Wayland window with the focus above an
         Xwayland xterm, and a stand-in OBS window. Go Live: the backdrop on
         both monitors, the desktop-icons extension off, the two windows
         minimised but not OBS, banners off, an idle inhibitor of the
         program's. End Live: every background key back as it was (set or at
         its default), both extension lists verbatim, the windows shown in
         their order with the focus back, banners back, no inhibitor. Then the
         same with a SIGKILL while live, a restart and End Live.
  extension-off  Ondrala's window extension installed but switched off:
         the program switches it on at start, and a native window is
         minimised while live and shown again after.
"""
import json
import os
import subprocess
import sys

from ondrala_testing import bus, check, wait_until
from ondrala_testing.gnome_desktop import WINDOWS, WINDOWS_INTERFACE, screenshot
from ondrala_testing.program import Ondrala, scenario_main
from ondrala_testing.tools import GSETTINGS, run

SYSTEM_PYTHON = "/usr/bin/python3"
DCONF = "/usr/bin/dconf"
BACKDROP = (0x2B, 0x2B, 0x2B)
# One point on each monitor (960x1080 each), clear of the top bar, the
# icons' column and the windows the test opens.
POINTS = [(900, 1000), (1860, 1000)]
SESSION_MANAGER = ("org.gnome.SessionManager", "/org/gnome/SessionManager")
IDLE = 8
DESKTOP_ICONS = "ding@rastersoft.com"
WINDOWS_EXTENSION = "windows@ondrala.org"
EXTENSIONS = ("org.gnome.Shell.Extensions", "/org/gnome/Shell/Extensions")


class Window:
    """A window of the user's: a GTK 3 one (native on Wayland, with the
    given app id) or an xterm through Xwayland."""

    def __init__(self, name, argv, env=None):
        self.name = name
        self.process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)

    @classmethod
    def gtk(cls, title, app_id=None):
        argv = [SYSTEM_PYTHON, "-m", "ondrala_testing.gtk_window", title]
        return cls(title, argv + ([app_id] if app_id else []),
                   env=dict(os.environ, GDK_BACKEND="wayland"))

    def listed(self):
        found = [w for w in shell_windows() if w["pid"] == self.process.pid]
        return found[0] if found else None

    def wait(self):
        return wait_until(self.name + " in the shell's windows", self.listed, timeout=30)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=10)


def shell_windows():
    return json.loads(bus.call(*WINDOWS, WINDOWS_INTERFACE + ".List")[0])


def stacking(*windows):
    """The windows bottom first, and which of them has the focus."""
    listed = [w.listed() for w in windows]
    return ([w["id"] for w in sorted(listed, key=lambda w: w["stacking"])],
            [w["id"] for w in listed if w["focused"]])


def dconf(folder):
    """Exactly what the user set under `folder`: a key at its default is
    not there."""
    return run([DCONF, "dump", folder], check=True)


def settings_snapshot():
    return {folder: dconf(folder) for folder in (
        "/org/gnome/desktop/background/", "/org/gnome/shell/",
        "/org/gnome/desktop/notifications/")}


def extension_state(uuid):
    return bus.call(*EXTENSIONS, "org.gnome.Shell.Extensions.GetExtensionInfo",
                    uuid)[0].get("state")


def idle_inhibited():
    return bus.call(*SESSION_MANAGER, "org.gnome.SessionManager.IsInhibited", IDLE)[0]


def banners():
    return run([GSETTINGS, "get", "org.gnome.desktop.notifications", "show-banners"],
               check=True).strip()


def backdrop_shown():
    shot = screenshot()
    return all(shot.pixel(x, y) == BACKDROP for x, y in POINTS)


def users_own_background():
    """Some keys set by the user (one to its default's value), the others at
    their default."""
    for key, value in (("picture-options", "zoom"), ("primary-color", "#023c88"),
                       ("color-shading-type", "solid")):
        run([GSETTINGS, "set", "org.gnome.desktop.background", key, value], check=True)


def live_then_back(ondrala, windows, before, order, attempt, restart):
    native, term, obs = windows
    ondrala.go_live()
    wait_until(attempt + ": the backdrop on both monitors", backdrop_shown, timeout=30)
    wait_until(attempt + ": the desktop icons' extension off",
               lambda: extension_state(DESKTOP_ICONS) == 2, timeout=15)
    wait_until(attempt + ": the native window and the xterm minimised",
               lambda: native.listed()["minimized"] and term.listed()["minimized"], timeout=15)
    check(not obs.listed()["minimized"], attempt + ": the streaming app left on screen")
    if not restart:
        check(obs.listed()["focused"], "the open streaming app brought forward")
    check(banners() == "false", attempt + ": banners off while live")
    wait_until(attempt + ": an idle inhibitor held", idle_inhibited, timeout=10)

    if restart:
        ondrala.kill()
        wait_until(attempt + ": the inhibitor gone with the program",
                   lambda: not idle_inhibited(), timeout=10)
        ondrala = restart()
        check(ondrala.is_live_in_menu(), attempt + ": live after the restart")
        wait_until(attempt + ": the inhibitor taken again", idle_inhibited, timeout=10)
    ondrala.end_live()
    wait_until(attempt + ": every setting as the user had it",
               lambda: settings_snapshot() == before, timeout=20, step=0.5)
    wait_until(attempt + ": the windows in their order, the focus back",
               lambda: stacking(native, term) == order, timeout=15)
    check(not native.listed()["minimized"] and not term.listed()["minimized"],
          attempt + ": both shown again")
    wait_until(attempt + ": the desktop icons' extension on again",
               lambda: extension_state(DESKTOP_ICONS) == 1, timeout=15)
    wait_until(attempt + ": the inhibitor given back", lambda: not idle_inhibited(), timeout=10)
    wait_until(attempt + ": the backdrop gone", lambda: not backdrop_shown(), timeout=20)
    return ondrala


def scenario_live(program, started):
    users_own_background()
    term = Window("xterm", ["/usr/bin/xterm", "-geometry", "40x8+40+80"])
    started.append(term)
    term.wait()
    native = Window.gtk("native-wayland")
    started.append(native)
    native.wait()
    obs = Window.gtk("stand-in OBS", "com.obsproject.Studio")
    started.append(obs)
    obs.wait()
    check(term.listed()["x11"] is True and native.listed()["x11"] is False,
          "an Xwayland and a native Wayland window")
    # The user works in the native window, above the xterm.
    bus.call(*WINDOWS, WINDOWS_INTERFACE + ".Activate", "uint64 %d" % native.listed()["id"])
    order = wait_until("the native window focused, above the xterm", lambda: (
        lambda o: o if o == ([term.listed()["id"], native.listed()["id"]],
                             [native.listed()["id"]]) else None)(stacking(native, term)),
        timeout=10)
    check(extension_state(DESKTOP_ICONS) == 1, "the desktop icons' extension on")
    before = settings_snapshot()
    check("color-shading-type='solid'" in before["/org/gnome/desktop/background/"]
          and "picture-uri" not in before["/org/gnome/desktop/background/"],
          "some keys set, others at their default: %r" % before)

    env = {"QT_QPA_PLATFORM": "wayland"}

    def restart():
        again = Ondrala(program, extra_env=env).start()
        started.append(again)
        return again

    ondrala = restart()
    ondrala = live_then_back(ondrala, (native, term, obs), before, order, "going live", None)
    ondrala = live_then_back(ondrala, (native, term, obs), before, order, "after a crash",
                             restart)
    check(ondrala.running(), "the program still runs after End Live")


def scenario_extension_off(program, started):
    # Ondrala's window extension installed but switched off by the user.
    check(bus.call(*EXTENSIONS, "org.gnome.Shell.Extensions.DisableExtension",
                   WINDOWS_EXTENSION)[0] is True, "the window extension switched off")
    wait_until("the window extension's name gone",
               lambda: not bus.name_has_owner(WINDOWS[0]), timeout=10)
    native = Window.gtk("native-wayland")
    started.append(native)
    ondrala = Ondrala(program, extra_env={"QT_QPA_PLATFORM": "wayland"}).start()
    started.append(ondrala)
    check(extension_state(WINDOWS_EXTENSION) == 1, "switched on again by the program at start")
    check(bus.name_has_owner(WINDOWS[0]), "the window extension serves again")
    native.wait()
    ondrala.go_live()
    wait_until("the native window minimised", lambda: native.listed()["minimized"], timeout=15)
    ondrala.end_live()
    wait_until("the native window shown again", lambda: not native.listed()["minimized"],
               timeout=15)


SCENARIOS = {"live": scenario_live, "extension-off": scenario_extension_off}


def main():
    return scenario_main(__doc__, SCENARIOS, sys.argv)


if __name__ == "__main__":
    sys.exit(main())
