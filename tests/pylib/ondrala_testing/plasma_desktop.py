"""A headless KDE Plasma session (5.27 or 6) for tests: kwin_wayland on two
virtual outputs (Virtual-0 at 0,0 and Virtual-1 at 960,0, 960x1080 each) with
its Xwayland on an X display of its own, plasmashell, a private session bus
and a private home. Plasma 6's KWin has no screenshot effect headless, so
there it runs nested in Xvfb instead, its outputs X11-0 and X11-1 drawn as
two X windows laid out the same way (the screenshots come from that Xvfb,
named in ONDRALA_KWIN_HOST_DISPLAY). With --x11 (`x11=True`) the session is
an X11 one instead: Xorg with the dummy driver and the outputs DUMMY0 and
DUMMY1 laid out the same way (as the two-monitor VirtualDesktop has them),
kwin_x11 and plasmashell on xcb.

    python3 -m ondrala_testing.plasma_desktop start DIR [--x11] [--no-lock-screen]
        Starts the session with everything kept under DIR and writes shell
        `export` lines for its environment to DIR/env.
    python3 -m ondrala_testing.plasma_desktop stop DIR
        Stops everything the session started, bus-activated services and
        programs started in the session included.
    python3 -m ondrala_testing.plasma_desktop run [--x11] [--no-lock-screen] [--keep] -- CMD...
        Starts a session in a temporary directory, runs CMD in its
        environment, stops it and exits with CMD's status. The directory is
        removed unless --keep is given or something failed: then its path is
        printed, and its logs are in DIR/log.

From Python: `with PlasmaDesktop() as desktop:` starts one and makes its
environment this process's until the block ends.

On Wayland KWin runs with its lock screen, so that it serves
org.freedesktop.ScreenSaver as in a user's session; the locker's own idle
timeout is off unless `screen_locker` asks for it (a test that needs the lock
to kick in sets Timeout). On X11 that service is ksmserver's, which the
session does not start: there is no screen saver service there.
Qt programs of the Wayland session are not told which platform to use: start
them with QT_QPA_PLATFORM=wayland (or xcb, through Xwayland); in the X11
session they find only xcb.
"""

import os
import re
import shutil
import subprocess
import sys

from . import bus, plasma, plasma_version, x_display
from .session_base import (FOREIGN_VARIABLES, DesktopSession, desktop_main, read_file,
                           write_file)
from .tools import XDOTOOL, XWININFO, run
from .waiting import Failure

READY_TIMEOUT = 60
KWIN_WAYLAND = "/usr/bin/kwin_wayland"
KWIN_X11 = "/usr/bin/kwin_x11"
PLASMASHELL = "/usr/bin/plasmashell"
UPDATE_ACTIVATION_ENVIRONMENT = "/usr/bin/dbus-update-activation-environment"
WAYLAND_SOCKET = "wayland-0"
OUTPUT_WIDTH, OUTPUT_HEIGHT = 960, 1080
OUTPUTS = ["Virtual-0", "Virtual-1"]
NESTED_OUTPUTS = ["X11-0", "X11-1"]
X11_OUTPUTS = ["DUMMY0", "DUMMY1"]
# The title of each X window a nested KWin draws an output in.
NESTED_OUTPUT_WINDOW = "KDE Wayland Compositor"
SESSION_VARIABLES = ["WAYLAND_DISPLAY", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "HOME",
                     "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                     "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "KDE_FULL_SESSION",
                     "KDE_SESSION_VERSION", plasma.NESTED_DISPLAY]
# Set by the caller's own desktop, or chosen per program of this one.
NOT_INHERITED = FOREIGN_VARIABLES + ["DISPLAY", "QT_QPA_PLATFORM", "KDE_FULL_SESSION",
                                     "KDE_SESSION_VERSION", "DESKTOP_SESSION",
                                     "XDG_SESSION_DESKTOP", plasma.NESTED_DISPLAY]
# The locker stays, but never locks by itself in the middle of a test.
DEFAULT_SCREEN_LOCKER = {"Autolock": "false", "LockOnResume": "false"}


class PlasmaDesktop(DesktopSession):
    NAME = "plasma-desktop"
    SESSION_VARIABLES = SESSION_VARIABLES
    READY_TIMEOUT = READY_TIMEOUT

    def __init__(self, directory=None, keep=False, lock_screen=True, screen_locker=None,
                 wait_for_wallpaper=True, x11=False):
        super().__init__(directory, monitors=2, keep=keep, prefix="ondrala-kde.")
        self.x11 = x11
        self.version = plasma_version.installed()
        self.nested = not x11 and self.version.nested_for_screenshots
        self.lock_screen = lock_screen
        self.screen_locker = dict(DEFAULT_SCREEN_LOCKER, **(screen_locker or {}))
        # Drawn a few seconds after the tray is up; seeing it costs a
        # screenshot per look.
        self.wait_for_wallpaper = wait_for_wallpaper

    def monitor_names(self):
        """KWin's names of the outputs, left to right."""
        if self.x11:
            return list(X11_OUTPUTS)
        return list(NESTED_OUTPUTS if self.nested else OUTPUTS)

    # --- starting ---

    def _prepare(self):
        self.make_directories(("log", "home/Desktop", "config", "data", "cache", "runtime"))
        self.make_environment(
            NOT_INHERITED, HOME=self.path("home"), XDG_CONFIG_HOME=self.path("config"),
            XDG_DATA_HOME=self.path("data"), XDG_CACHE_HOME=self.path("cache"),
            XDG_RUNTIME_DIR=self.path("runtime"), XDG_CURRENT_DESKTOP="KDE",
            XDG_SESSION_TYPE="x11" if self.x11 else "wayland", KDE_FULL_SESSION="true",
            KDE_SESSION_VERSION=str(self.version.major))
        if not self.x11:
            self.env["WAYLAND_DISPLAY"] = WAYLAND_SOCKET
        write_file(self.path("config", "kscreenlockerrc"),
                   "[Daemon]\n" + "".join("%s=%s\n" % kv for kv in self.screen_locker.items()))
        write_file(self.path("home", "Desktop", "notes.txt"), "A file on the desktop.\n")

    def _launch(self):
        if self.x11:
            self._start_x11_session()
        else:
            self._start_wayland_session()
        self.spawn([PLASMASHELL, "--no-respawn"], "plasmashell",
                   {"QT_QPA_PLATFORM": "xcb" if self.x11 else "wayland"})
        self._wait("plasmashell did not show a desktop on both outputs (see %s)"
                   % self.log("plasmashell"), self._desktops_ready)
        self.mark("desktops")
        self._wait("plasmashell's tray did not come up (see %s)" % self.log("plasmashell"),
                   self.tray_host_registered)
        self.mark("tray")
        if self.wait_for_wallpaper:
            self._wait("the wallpaper was not drawn on both outputs (see %s)"
                       % self.log("plasmashell"), self._wallpaper_drawn)
            self.mark("wallpaper")

    def _start_wayland_session(self):
        if self.nested:
            self.env[plasma.NESTED_DISPLAY] = ":%d" % x_display.start_x_server(
                self, two_monitors=False, claim_file="host-display-claim", log_name="xvfb")
            self.mark("xvfb")
        sockets = self._claim_x_display()
        self._start_session_bus()
        self._start_kwin(sockets)
        self._wait("kwin_wayland did not come up (see %s)" % self.log("kwin"),
                   self._kwin_ready)
        self.mark("kwin")
        if self.nested:
            self._arrange_nested_outputs()
        self._wait("Xwayland did not come up (see %s)" % self.log("kwin"),
                   lambda: x_display.accepts_clients(self.env))
        self.mark("xwayland")

    def _start_x11_session(self):
        """The two-monitor X server of the XFCE desktop, then kwin_x11 (the
        installed binary carries no file capabilities)."""
        self.env["DISPLAY"] = ":%d" % x_display.start_x_server(self, two_monitors=True)
        x_display.arrange_two_monitors(self)
        self.mark("xorg")
        self._start_session_bus()
        self.kwin = self.spawn([KWIN_X11], "kwin")
        self._wait("kwin_x11 did not come up (see %s)" % self.log("kwin"),
                   lambda: bus.name_has_owner("org.kde.KWin", env=self.env))
        self.mark("kwin")

    def _start_session_bus(self):
        """The XFCE desktop's session bus, the environment file that names
        it, and the variables the bus gives the services it starts."""
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.start_session_bus()
        self.write_env_file(["SESSION_MANAGER", "QT_QPA_PLATFORM"]
                            + (["WAYLAND_DISPLAY"] if self.x11 else []))
        self._update_activation_environment()

    def _claim_x_display(self):
        """A free X display for Xwayland, its number in DISPLAY; the
        listening sockets to hand to KWin."""
        for _ in range(20):
            number = x_display.claim_display()
            sockets = x_display.listen_on_display(number)
            if sockets:
                write_file(self.path("display-claim"), str(number))
                self.env["DISPLAY"] = ":%d" % number
                return sockets
            x_display.release_display(number)
        raise Failure("no free X display number for Xwayland")

    def _update_activation_environment(self):
        """Gives the bus the session's variables for the services it starts,
        as a login does: Plasma 6's kactivitymanagerd finds no display
        without them, and plasmashell then shows no desktop at all."""
        if not self.version.needs_activation_environment:
            return
        names = [k for k in SESSION_VARIABLES if k in self.env
                 and k not in ("DBUS_SESSION_BUS_ADDRESS", plasma.NESTED_DISPLAY)]
        run([UPDATE_ACTIVATION_ENVIRONMENT] + ["%s=%s" % (k, self.env[k]) for k in names],
            check=True, env=self.env)

    def _arrange_nested_outputs(self):
        """A nested KWin opens its outputs' windows on top of each other at
        0,0: side by side, as the outputs are laid out."""
        host = dict(self.env, DISPLAY=self.env[plasma.NESTED_DISPLAY])
        found = self._wait("KWin's output windows did not show on %s (see %s)"
                           % (host["DISPLAY"], self.log("kwin")),
                           lambda: self._output_windows(host))
        for n, window in enumerate(found):
            run([XDOTOOL, "windowmove", window, OUTPUT_WIDTH * n, 0], check=True, env=host)
        laid_out = ["%dx%d+%d+0" % (OUTPUT_WIDTH, OUTPUT_HEIGHT, OUTPUT_WIDTH * n)
                    for n in range(len(found))]
        self._wait("KWin's output windows did not move side by side on %s" % host["DISPLAY"],
                   lambda: [g for _, g in self._output_windows(host, geometry=True)] == laid_out)

    def _output_windows(self, host, geometry=False):
        """The nested KWin's output windows (their ids, with their geometry
        if asked), the first output's first, or None until there is one for
        each output."""
        tree = run([XWININFO, "-root", "-children"], env=host) or ""
        found = sorted((int(ident, 16), size) for ident, size in re.findall(
            r"^\s*(0x[0-9a-f]+) \"%s[^\"]*\".*?(\d+x\d+\+-?\d+\+-?\d+)\s" % NESTED_OUTPUT_WINDOW,
            tree, re.M))
        if len(found) != len(NESTED_OUTPUTS):
            return None
        # KWin makes the outputs' windows in the outputs' order.
        return [(str(i), size) if geometry else str(i) for i, size in found]

    def _start_kwin(self, sockets):
        # The installed binary carries file capabilities (cap_sys_resource)
        # that a container's bounding set may lack, and then it does not
        # start at all; a plain copy has none.
        kwin = self.path("kwin_wayland")
        shutil.copyfile(KWIN_WAYLAND, kwin)
        os.chmod(kwin, 0o755)
        backend = (["--x11-display", self.env[plasma.NESTED_DISPLAY]] if self.nested
                   else ["--virtual"])
        argv = [kwin] + backend + ["--output-count", str(len(OUTPUTS)), "--width",
                str(OUTPUT_WIDTH), "--height", str(OUTPUT_HEIGHT), "--socket", WAYLAND_SOCKET,
                "--xwayland", "--xwayland-display", self.env["DISPLAY"]]
        for listener in sockets:
            argv += ["--xwayland-fd", str(listener.fileno())]
        if not self.lock_screen:
            argv.append("--no-lockscreen")
        # KWin is the display server here, not a client of another one.
        env = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"] = "1"
        with open(self.log("kwin"), "ab") as log:
            child = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, start_new_session=True,
                                     pass_fds=[s.fileno() for s in sockets])
        for listener in sockets:
            listener.close()
        self.record(child)
        number = int(self.env["DISPLAY"][1:])
        # The lock and the claim name the server, as X servers' locks do.
        write_file(x_display.x_lock(number), "%10d\n" % child.pid)
        x_display.name_claim_owner(number, child.pid)
        self.kwin = child

    def _wait(self, message, ready):
        return self.wait_watching_children(message, ready)

    def _kwin_ready(self):
        return (os.path.exists(self.path("runtime", WAYLAND_SOCKET))
                and bus.name_has_owner("org.kde.KWin", env=self.env))

    def _desktops_ready(self):
        try:
            return len(plasma.containments(env=self.env)) == len(self.monitor_names())
        except Failure:
            return False

    def _wallpaper_drawn(self):
        """A pixel in the middle of each output is no longer black."""
        shot = plasma.screenshot(env=self.env)
        return all(shot.pixel(OUTPUT_WIDTH * n + OUTPUT_WIDTH // 2, OUTPUT_HEIGHT // 2)
                   != (0, 0, 0) for n in range(len(self.monitor_names())))

    # --- stopping ---

    def stop(self):
        """Stops every process behind a name on the session's bus (the
        services the bus started are children of init by now), then what the
        session started and the programs that carry its bus address, and
        gives the X displays back."""
        self.stop_bus_clients()
        number = read_file(self.path("display-claim"))
        DesktopSession.stop(self)
        x_display.release_claim(self)
        if number:
            x_display.give_back_display(int(number))
        x_display.release_claim(self, "host-display-claim")


USAGE = ("usage: plasma_desktop start DIR [--x11] [--no-lock-screen] | stop DIR | "
         "run [--x11] [--no-lock-screen] [--keep] -- CMD...")


def main(argv):
    return desktop_main(argv, {"--x11": ("x11", True), "--no-lock-screen": ("lock_screen", False)},
                        PlasmaDesktop, "plasma-desktop", USAGE)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
