"""A headless Cinnamon or MATE session for tests: Xorg with the dummy driver
and two outputs (DUMMY0 at 0,0, the primary one, and DUMMY1 at 960,0,
960x1080 each, as the two-monitor virtual desktop has them), the desktop's
own session manager (cinnamon-session or mate-session) with everything it
starts, a private session bus whose activatable services are the desktop's
only, an empty private system bus and a private home.

    python3 -m ondrala_testing.mint_desktop start DIR --desktop cinnamon|mate [--nemo session|by-hand]
        Starts the session with everything kept under DIR and writes shell
        `export` lines for its environment to DIR/env.
    python3 -m ondrala_testing.mint_desktop stop DIR
        Stops everything the session started: bus-activated services, what
        the session manager started and programs started in the session.
    python3 -m ondrala_testing.mint_desktop run --desktop cinnamon|mate [--nemo session|by-hand] [--keep] -- CMD...
        Starts a session in a temporary directory, runs CMD in its
        environment, stops it and exits with CMD's status. The directory is
        removed unless --keep is given or something failed: then its path is
        printed, and its logs are in DIR/log.

From Python: `with MintDesktop("cinnamon") as desktop:` starts one and makes
its environment this process's until the block ends.

Neither desktop's default picture exists on Debian, so the session first
sets a picture of its own, a horizontal gradient (PICTURE_LEFT to
PICTURE_RIGHT), zoomed: each output shows it whole, so one picture per output
and one spanning both look different. The desktop icons (a file in
~/Desktop among them) are drawn top left of the primary output, by
nemo-desktop on Cinnamon and by caja on MATE.

Cinnamon: cinnamon-session starts the shell (muffin), its settings daemons,
xapp-sn-watcher (the status notifier watcher Cinnamon's panel shows items
of) and nemo-desktop; with --nemo by-hand the user has switched nemo's
autostart off and starts nemo-desktop from a terminal of the session instead.
As root nemo refuses to run unless treat-root-as-normal is set, which the
session sets first.
MATE: mate-session starts marco and, in its application phase,
mate-screensaver. mate-panel (its notification area is the status notifier
host) started by mate-session never registers with it here (as root, headless),
and the session waits 20 s for it before its application phase; its caja, as
root, respawns and dies. So the session's only required component is the
window manager, and the session starts mate-panel and `caja --force-desktop`
(caja's usual way, which keeps running while the icons are hidden) itself, as
programs of the session, and minimises the home folder window caja opens: the
same programs, and the session's applications start at once.
"""

import os
import sys

from . import bus, processes, screen, windows, x_display
from .session_base import (FOREIGN_VARIABLES, TAKES_VALUE, DesktopSession, desktop_main,
                           read_file, write_file)
from .tools import CONVERT, GSETTINGS, XDOTOOL, run
from .waiting import Failure

READY_TIMEOUT = 90
OUTPUT_WIDTH, OUTPUT_HEIGHT = 960, 1080
OUTPUTS = ["DUMMY0", "DUMMY1"]
PICTURE_LEFT, PICTURE_RIGHT = "#2050A0", "#E0A040"
# Where each desktop draws its icons on the primary output (MATE's top
# panel, 24 pixels high, and Cinnamon's bottom one are outside), and a row
# below them that shows only the picture, to compare each column with.
ICON_BOX = (0, 30, 200, 520)
PICTURE_ROW = 800
# More pixels than a stray cursor or one text caret differ from the picture
# where icons are drawn.
ICON_PIXELS = 400

SESSION_VARIABLES = ["DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "HOME",
                     "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                     "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "XDG_SESSION_DESKTOP",
                     "DESKTOP_SESSION"]
NOT_INHERITED = FOREIGN_VARIABLES + ["DISPLAY", "XAUTHORITY", "DBUS_SYSTEM_BUS_ADDRESS",
                                     "QT_QPA_PLATFORM", "GDK_BACKEND", "KDE_FULL_SESSION",
                                     "KDE_SESSION_VERSION", "XDG_SEAT", "XDG_SESSION_ID",
                                     "XDG_VTNR", "XDG_SESSION_CLASS"]


class Flavour:
    """What tells one desktop's session from the other's."""

    def __init__(self, name, current_desktop, session, services, settings, ready_names,
                 desktop_class, awake_names):
        self.name = name
        self.current_desktop = current_desktop
        self.session = session
        self.services = services
        # (schema, key, value) set before the session starts; the picture's
        # path is PICTURE.
        self.settings = settings
        # Bus names that are there once the shell and its panel's status
        # area are up.
        self.ready_names = ready_names
        # WM_CLASS of the window the desktop's icons are drawn in.
        self.desktop_class = desktop_class
        # The screen-saver services the session's applications bring.
        self.awake_names = awake_names


FLAVOURS = {
    "cinnamon": Flavour(
        "cinnamon", "X-Cinnamon", ["/usr/bin/cinnamon-session", "--session", "cinnamon"],
        ["ca.desrt.dconf", "org.a11y.Bus", "nemo*", "org.Cinnamon.*", "org.cinnamon.*",
         "org.gtk.vfs.Daemon", "org.gtk.vfs.Metadata"],
        [("org.cinnamon.desktop.background", "picture-uri", "'file://PICTURE'"),
         ("org.cinnamon.desktop.background", "picture-options", "'zoom'"),
         # nemo-desktop refuses to run as root otherwise.
         ("org.nemo.preferences", "treat-root-as-normal", "true")],
        # The watcher and the panel applet that shows what it hands over.
        ["org.Cinnamon", "org.kde.StatusNotifierWatcher", "org.x.StatusIconMonitor.cinnamon_0"],
        "Nemo-desktop", ["org.freedesktop.ScreenSaver"]),
    "mate": Flavour(
        "mate", "MATE", ["/usr/bin/mate-session"],
        ["ca.desrt.dconf", "org.a11y.Bus", "org.gtk.vfs.*", "org.freedesktop.mate.Notifications",
         "org.mate.*"],
        [("org.mate.background", "picture-filename", "'PICTURE'"),
         ("org.mate.background", "picture-options", "'zoom'"),
         ("org.mate.session", "required-components-list", "['windowmanager']")],
        ["org.gnome.SessionManager"],
        "Caja", ["org.mate.ScreenSaver"]),
}


class MintDesktop(DesktopSession):
    NAME = "mint-desktop"
    SESSION_VARIABLES = SESSION_VARIABLES
    READY_TIMEOUT = READY_TIMEOUT

    def __init__(self, directory=None, keep=False, desktop="cinnamon", nemo="session"):
        super().__init__(directory, monitors=2, keep=keep, prefix="ondrala-mint.")
        if desktop not in FLAVOURS:
            raise Failure("no such desktop %r (cinnamon or mate)" % desktop)
        if nemo not in ("session", "by-hand") or (nemo == "by-hand" and desktop != "cinnamon"):
            raise Failure("--nemo is session or by-hand, on Cinnamon only")
        self.flavour = FLAVOURS[desktop]
        self.nemo = nemo

    def monitor_names(self):
        return list(OUTPUTS)

    # --- starting ---

    def _prepare(self):
        home = self.path("home")
        self.make_directories(("log", "runtime", "home/Desktop", "home/.config/autostart",
                               "home/.local/share", "home/.cache"))
        self.make_environment(
            NOT_INHERITED, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=self.path("runtime"),
            XDG_CURRENT_DESKTOP=self.flavour.current_desktop, XDG_SESSION_TYPE="x11",
            XDG_SESSION_DESKTOP=self.flavour.name, DESKTOP_SESSION=self.flavour.name)
        write_file(self.path("home", "Desktop", "notes.txt"), "A file on the desktop.\n")
        # A horizontal gradient of one output's size.
        run([CONVERT, "-size", "%dx%d" % (OUTPUT_HEIGHT, OUTPUT_WIDTH),
             "gradient:%s-%s" % (PICTURE_RIGHT, PICTURE_LEFT), "-rotate", "90",
             self.picture()], check=True)
        if self.nemo == "by-hand":
            # The user's own copy of nemo's autostart entry, switched off.
            write_file(self.path("home", ".config", "autostart", "nemo-autostart.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Nemo\nExec=nemo-desktop\n"
                       "Hidden=true\n")
        self.link_services(self.flavour.services)

    def picture(self):
        return self.path("home", "gradient.png")

    def _launch(self):
        self.env["DISPLAY"] = ":%d" % x_display.start_x_server(self, two_monitors=True)
        x_display.arrange_two_monitors(self)
        self.mark("xorg")
        self.start_private_buses()
        self.write_env_file(["SESSION_MANAGER", "QT_QPA_PLATFORM", "GDK_BACKEND", "XAUTHORITY"])
        for schema, key, value in self.flavour.settings:
            run([GSETTINGS, "set", schema, key, value.replace("PICTURE", self.picture())],
                check=True, env=self.env)
        self.session_manager = self.spawn(self.flavour.session, "session")
        write_file(self.path("session-pid"), str(self.session_manager.pid))
        for name in self.flavour.ready_names:
            self._wait("%s did not come up (see %s)" % (name, self.log("session")),
                       lambda: bus.name_has_owner(name, env=self.env))
        self.mark("panel")
        if self.flavour.name == "mate":
            self.spawn(["/usr/bin/mate-panel"], "mate-panel", self._session_env())
            self._wait("mate-panel's status notifier host did not register (see %s)"
                       % self.log("mate-panel"), self.tray_host_registered)
            self.spawn(["/usr/bin/caja", "--force-desktop"], "caja", self._session_env())
        elif self.nemo == "by-hand":
            nemo = self.spawn(["/usr/bin/nemo-desktop"], "nemo-desktop", self._session_env())
        self._wait("no %s window drew the desktop (see %s)" % (
            self.flavour.desktop_class, self.log("session")), self._desktop_window)
        if self.flavour.name == "mate":
            self._minimise_caja_browser()
        if self.nemo == "by-hand":
            others = [p for p in processes.in_session(self.env["DBUS_SESSION_BUS_ADDRESS"],
                                                      name="nemo-desktop") if p != nemo.pid]
            if others:
                raise Failure("the session started nemo-desktop too (%s), though its autostart"
                              " is off" % others)
        self._wait("the desktop icons were not drawn", lambda: icons_drawn(self._capture()))
        self.mark("icons")
        self._wait("the picture was not drawn on both outputs",
                   lambda: picture_drawn(self._capture(), screen.read_image(self.picture())))
        for name in self.flavour.awake_names:
            self._wait("%s did not come up (see %s)" % (name, self.log("session")),
                       lambda: bus.name_has_owner(name, env=self.env))
        self.mark("ready")

    def _session_env(self):
        """What a terminal of the session passes on: the session manager's
        ICE address, which it gives only to what it starts (read from one of
        its children)."""
        for pid in processes.in_sessions([self.session_manager.pid]):
            try:
                environ = open("/proc/%d/environ" % pid, "rb").read().split(b"\0")
            except OSError:
                continue
            for v in environ:
                if v.startswith(b"SESSION_MANAGER="):
                    return {"SESSION_MANAGER": v.split(b"=", 1)[1].decode()}
        return {}

    def _in_session(self, look):
        """`look()` with the session's environment as this process's: the
        window and screen helpers use the process's display."""
        saved = dict(os.environ)
        os.environ.clear()
        os.environ.update(self.env)
        try:
            return look()
        finally:
            os.environ.clear()
            os.environ.update(saved)

    def _windows_of(self, klass, kind):
        """Managed windows of WM_CLASS `klass` whose window type names `kind`."""
        def look():
            return [w for w in windows.client_windows() if windows.info(w)["class"] == klass
                    and kind in windows.info(w)["type"]]
        return self._in_session(look)

    def _desktop_window(self):
        return self._windows_of(self.flavour.desktop_class, "DESKTOP")

    def _minimise_caja_browser(self):
        """caja without --no-default-window opens the home folder; the user
        minimises it. Closed, it would leave caja with no window of its own
        but the desktop, and caja quits when the desktop's icons are hidden
        then, as with --no-default-window; minimised, it stays out of the
        pictures and the program leaves it as the user had it."""
        found = self._wait("caja opened no home folder window",
                           lambda: self._windows_of("Caja", "NORMAL"))
        for window in found:
            run([XDOTOOL, "windowminimize", window], check=True, env=self.env)
        self._wait("caja's home folder window was not minimised", lambda: all(
            self._in_session(lambda: windows.state(w)) == "Iconic" for w in found))

    def _capture(self):
        return self._in_session(screen.capture)

    def _wait(self, message, ready):
        return self.wait_watching_children(message, ready)

    # --- stopping ---

    def stop(self):
        """Stops the session manager first (it would start what stops after
        it again), then every process behind a connection to the session's
        bus, every process of the session manager's and the buses' sessions
        (what they started keeps them when reparented to init), then what
        the session started, and gives the X display back."""
        manager = read_file(self.path("session-pid"))
        sids = [int(p) for p in self.recorded_pids()] + ([int(manager)] if manager else [])
        if manager:
            processes.stop([int(manager)])
        self.stop_bus_clients(spared=self.recorded_pids())
        processes.stop([p for p in processes.in_sessions(sids) if p not in self.recorded_pids()])
        number = read_file(self.path("display-claim"))
        DesktopSession.stop(self)
        x_display.release_claim(self)
        if number:
            x_display.give_back_display(int(number))
        if manager:
            for leftover in ("/tmp/.ICE-unix/" + manager, self.path("session-pid")):
                if os.path.exists(leftover):
                    os.remove(leftover)


def icons_drawn(shot):
    """Icons (anything but the picture) in ICON_BOX: each column there
    compared with the same column at PICTURE_ROW, which the horizontal
    gradient paints in one colour."""
    x0, y0, x1, y1 = ICON_BOX
    differing = sum(1 for x in range(x0, x1) for y in range(y0, y1, 2)
                    if shot.pixel(x, y) != shot.pixel(x, PICTURE_ROW))
    return differing >= ICON_PIXELS // 2


def near(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def picture_drawn(shot, picture):
    """The gradient, whole on each output (it is one output's size, so zoomed
    it is drawn pixel for pixel): a few columns of each output in the
    picture's colours. Scaled or spanning both outputs, it would not be."""
    return all(near(shot.pixel(output * OUTPUT_WIDTH + x, PICTURE_ROW),
                    picture.pixel(x, PICTURE_ROW))
               for output in range(len(OUTPUTS)) for x in (20, 300, 640, 940))


USAGE = ("usage: mint_desktop start DIR --desktop cinnamon|mate [--nemo session|by-hand] | "
         "stop DIR | run --desktop cinnamon|mate [--nemo session|by-hand] [--keep] -- CMD...")


def main(argv):
    return desktop_main(argv, {"--desktop": ("desktop", TAKES_VALUE),
                               "--nemo": ("nemo", TAKES_VALUE)},
                        MintDesktop, "mint-desktop", USAGE)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
