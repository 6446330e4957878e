"""A headless GNOME Shell session for tests: gnome-shell on Wayland with two
virtual monitors (Meta-0 at 0,0, the primary one with the top bar, and Meta-1
at 960,0, 960x1080 each) and its Xwayland, a private session bus whose
activatable services are GNOME's only, an empty private system bus (the
shell needs one to start at all), and a private home. The extensions are
chosen before the shell starts: by default the AppIndicator one (the tray
host, ubuntu-appindicators@ubuntu.com), the desktop icons (ding@rastersoft.com)
and Ondrala's own window control (windows@ondrala.org), copied into the
home's extensions folder: from this repository's source for GNOME Shell 43
and 44, from the ES module variant the build makes (--extension-dir DIR, as
platform/linux/gnome-shell/modules/windows@ondrala.org in the build tree)
for 45 and later, which load nothing else. With
--session-manager, gnome-session runs an empty session beside the
shell and serves org.gnome.SessionManager (the idle inhibitor).

    python3 -m ondrala_testing.gnome_desktop start DIR [--session-manager] [--extension-dir DIR]
        Starts the session with everything kept under DIR and writes shell
        `export` lines for its environment to DIR/env.
    python3 -m ondrala_testing.gnome_desktop stop DIR
        Stops everything the session started, bus-activated services and
        programs started in the session included.
    python3 -m ondrala_testing.gnome_desktop run [--session-manager] [--extension-dir DIR] [--keep] -- CMD...
        Starts a session in a temporary directory, runs CMD in its
        environment, stops it and exits with CMD's status. The directory is
        removed unless --keep is given or something failed: then its path is
        printed, and its logs are in DIR/log.

From Python: `with GnomeDesktop() as desktop:` starts one and makes its
environment this process's until the block ends.

The shell runs in its normal (safe) mode, as on a user's machine. It refuses
screenshots to ordinary callers there; `screenshot()` takes them the way
GNOME's own Screenshot tool does, from a connection that owns
org.gnome.Screenshot on the private bus (a name only a test can take there).
The shell starts in the Overview; the session leaves it before it counts as
ready. Animations are off, so that a minimised window is gone at once.
Mutter chooses the Xwayland display itself (the first free number, by the
X lock files in /tmp, and one more for its own services): it is read back
from the shell's log, and the authority file is the one mutter writes in
XDG_RUNTIME_DIR. The lock files keep sessions started side by side apart;
mutter leaves them behind, and stopping the session removes them. Programs of the
session are not told which toolkit backend to use: start GTK ones with
GDK_BACKEND=wayland or x11, Qt ones with QT_QPA_PLATFORM=wayland or xcb.
`timings` and `memory()` give the start-up stages and the shell's and
Xwayland's resident memory, for the bench and the curious.
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

from . import gnome_version, processes, x_display
from .bus import call, get_property, name_has_owner
from .screen import Capture
from . import session_base
from .session_base import DesktopSession, TAKES_VALUE, desktop_main, read_file, write_file
from .tools import CONVERT, GSETTINGS, run
from .waiting import Failure

READY_TIMEOUT = 60
GNOME_SHELL = "/usr/bin/gnome-shell"
GNOME_SESSION = "/usr/bin/gnome-session"
UPDATE_ACTIVATION_ENVIRONMENT = "/usr/bin/dbus-update-activation-environment"
# PyGObject is Debian's, for its own Python.
SYSTEM_PYTHON = "/usr/bin/python3"
WAYLAND_SOCKET = "wayland-0"
OUTPUT_WIDTH, OUTPUT_HEIGHT = 960, 1080
OUTPUTS = ["Meta-0", "Meta-1"]

APPINDICATOR = "ubuntu-appindicators@ubuntu.com"
DESKTOP_ICONS = "ding@rastersoft.com"
WINDOW_CONTROL = "windows@ondrala.org"
DEFAULT_EXTENSIONS = (APPINDICATOR, DESKTOP_ICONS, WINDOW_CONTROL)
WINDOW_CONTROL_SOURCE = os.path.normpath(os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "platform", "linux",
    "gnome-shell", WINDOW_CONTROL))

SHELL = ("org.gnome.Shell", "/org/gnome/Shell")
WINDOWS = ("org.ondrala.ShellWindows", "/org/ondrala/ShellWindows")
WINDOWS_INTERFACE = "org.ondrala.ShellWindows1"
WATCHER = session_base.WATCHER
SESSION_MANAGER = "org.gnome.SessionManager"
SESSION_NAME = "ondrala-test"

# GNOME's activatable services only: this machine has other desktops'
# notification daemons too, and a bus must not start one of those.
GNOME_SERVICES = ["ca.desrt.dconf", "org.a11y.Bus", "org.gnome.Shell.*",
                  "org.gnome.ScreenSaver"]

SESSION_VARIABLES = ["WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                     "DBUS_SYSTEM_BUS_ADDRESS", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                     "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP",
                     "XDG_SESSION_TYPE", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"]
# Set by the caller's own desktop, or chosen per program of this one.
NOT_INHERITED = ["WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
                 "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "QT_QPA_PLATFORM",
                 "GDK_BACKEND", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "XDG_SEAT",
                 "XDG_SESSION_ID", "XDG_VTNR", "XDG_SESSION_CLASS"]

SCREENSHOT_SCRIPT = r"""
import sys
from gi.repository import Gio, GLib
address, path = sys.argv[1:]
bus = Gio.DBusConnection.new_for_address_sync(
    address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
    | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
# The shell lets the owner of org.gnome.Screenshot take screenshots.
owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", GLib.Variant("(su)", ("org.gnome.Screenshot", 4)),
                      None, 0, 10000, None).unpack()[0]
if owned != 1:
    sys.exit("org.gnome.Screenshot is taken (RequestName answered %d)" % owned)
done, used = bus.call_sync("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                           "org.gnome.Shell.Screenshot", "Screenshot",
                           GLib.Variant("(bbs)", (False, False, path)), None, 0, 30000,
                           None).unpack()
if not done:
    sys.exit("the shell took no screenshot")
"""


def rss_kib(pid):
    """The resident memory of a process in KiB, 0 when it is gone."""
    match = re.search(r"^VmRSS:\s+(\d+) kB", read_file("/proc/%d/status" % pid), re.M)
    return int(match.group(1)) if match else 0


def screenshot(path=None, env=None, timeout=30):
    """Both monitors side by side (1920x1080) as a Capture, as the shell draws
    them; the PNG is kept at `path` if given."""
    env = dict(env) if env is not None else dict(os.environ)
    with tempfile.TemporaryDirectory(prefix="ondrala-shot.") as tmp:
        png = os.path.abspath(path) if path else os.path.join(tmp, "shot.png")
        if os.path.exists(png):
            os.remove(png)
        result = subprocess.run([SYSTEM_PYTHON, "-c", SCREENSHOT_SCRIPT,
                                 env["DBUS_SESSION_BUS_ADDRESS"], png],
                                capture_output=True, text=True, timeout=timeout, env=env)
        if result.returncode != 0 or not os.path.exists(png):
            raise Failure("the shell took no screenshot (%d): %s" % (
                result.returncode, result.stderr.strip()))
        ppm = subprocess.run([CONVERT, png, "-depth", "8", "ppm:-"], capture_output=True,
                             check=True, timeout=timeout).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    return Capture(int(header.group(1)), int(header.group(2)), ppm[header.end():])


class GnomeDesktop(DesktopSession):
    NAME = "gnome-desktop"
    SESSION_VARIABLES = SESSION_VARIABLES
    READY_TIMEOUT = READY_TIMEOUT

    def __init__(self, directory=None, keep=False, extensions=DEFAULT_EXTENSIONS,
                 session_manager=False, extension_dir=None):
        super().__init__(directory, monitors=2, keep=keep, prefix="ondrala-gnome.")
        self.extensions = list(extensions)
        self.extension_dir = extension_dir
        self.session_manager = session_manager
        self.shell = None

    def monitor_names(self):
        """Mutter's names of the monitors, left to right."""
        return list(OUTPUTS)

    # --- starting ---

    def _prepare(self):
        home = self.path("home")
        # A fresh runtime directory, as at each login: the shell and the
        # desktop icons leave files there that change how the next ones start.
        shutil.rmtree(self.path("runtime"), ignore_errors=True)
        self.make_directories(("log", "runtime", "services", "home/Desktop", "home/.config",
                               "home/.local/share/gnome-shell/extensions", "home/.cache"))
        self.make_environment(
            NOT_INHERITED, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
            XDG_RUNTIME_DIR=self.path("runtime"), XDG_CURRENT_DESKTOP="GNOME",
            XDG_SESSION_TYPE="wayland", XDG_SESSION_DESKTOP="gnome", DESKTOP_SESSION="gnome")
        write_file(self.path("home", "Desktop", "notes.txt"), "A file on the desktop.\n")
        # Seen once already: the notice that there is no lock screen without
        # GDM, whose banner would never expire in a session without input.
        write_file(self.path("home", ".local", "share", "gnome-shell", "lock-warning-shown"), "")
        if WINDOW_CONTROL in self.extensions:
            shutil.copytree(self.window_control_source(), self.path(
                "home", ".local", "share", "gnome-shell", "extensions", WINDOW_CONTROL),
                dirs_exist_ok=True)
        self.link_services(GNOME_SERVICES)

    def _launch(self):
        self.start_private_buses()
        self._write_env_file()
        self._choose_settings()
        self._start_shell()
        self._wait("gnome-shell did not finish starting (see %s)" % self.log("gnome-shell"),
                   lambda: "GNOME Shell started at" in read_file(self.log("gnome-shell")))
        self.mark("shell")
        self._show_banners_again()
        self._find_x_display()
        self._wait("Xwayland did not come up (see %s)" % self.log("gnome-shell"),
                   lambda: x_display.accepts_clients(self.env))
        self.mark("xwayland")
        self._write_env_file()
        # Nobody else tells the bus where the displays are: without them
        # the services it starts (org.gnome.Shell.Extensions among them)
        # fail.
        run([UPDATE_ACTIVATION_ENVIRONMENT] + ["%s=%s" % (k, self.env[k]) for k in
                                               ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY")],
            check=True, env=self.env)
        self._leave_overview()
        self.mark("overview-left")
        if WINDOW_CONTROL in self.extensions:
            self._wait("Ondrala's extension is not on the bus (see %s)"
                       % self.log("gnome-shell"),
                       lambda: name_has_owner(WINDOWS[0], env=self.env))
        if APPINDICATOR in self.extensions:
            self._wait("the AppIndicator extension's tray host did not come up (see %s)"
                       % self.log("gnome-shell"), self.tray_host_registered)
        if self.session_manager:
            self._start_session_manager()
        self.mark("ready")

    def window_control_source(self):
        """The variant of Ondrala's extension that the installed shell
        loads."""
        version = gnome_version.installed()
        source = self.extension_dir or WINDOW_CONTROL_SOURCE
        if not version.accepts(source):
            hint = (" (GNOME Shell 45 and later load the ES module variant the build makes:"
                    " --extension-dir BUILD/platform/linux/gnome-shell/modules/%s)"
                    % WINDOW_CONTROL if version.loads_modules and not self.extension_dir
                    else "")
            raise Failure("GNOME Shell %d would refuse the extension in %s%s"
                          % (version.major, source, hint))
        return source

    def _choose_settings(self):
        """What the shell reads at start: the extensions to run (it looks for
        them only then), no animations and no welcome tour. Banners are off
        while it starts: run as root, the shell greets with a warning whose
        banner never expires in a session without input and would cover
        windows."""
        quoted = ", ".join("'%s'" % uuid for uuid in self.extensions)
        for schema, key, value in (
                ("org.gnome.shell", "enabled-extensions", "[%s]" % quoted),
                ("org.gnome.shell", "welcome-dialog-last-shown-version", "999"),
                ("org.gnome.desktop.interface", "enable-animations", "false"),
                ("org.gnome.desktop.notifications", "show-banners", "false")):
            run([GSETTINGS, "set", schema, key, value], check=True, env=self.env)

    def _show_banners_again(self):
        """Banners as a new user has them: the key at its default."""
        run([GSETTINGS, "reset", "org.gnome.desktop.notifications", "show-banners"], check=True,
            env=self.env)

    def _start_shell(self):
        argv = [GNOME_SHELL, "--headless", "--wayland", "--wayland-display=" + WAYLAND_SOCKET]
        for _ in OUTPUTS:
            argv += ["--virtual-monitor", "%dx%d" % (OUTPUT_WIDTH, OUTPUT_HEIGHT)]
        # Its log tells when it is ready: none of an earlier session's lines.
        if os.path.exists(self.log("gnome-shell")):
            os.remove(self.log("gnome-shell"))
        self.shell = self.spawn(argv, "gnome-shell")
        write_file(self.path("shell-pid"), str(self.shell.pid))
        self.env["WAYLAND_DISPLAY"] = WAYLAND_SOCKET

    def _find_x_display(self):
        """Mutter's public X display, from its log, and the authority file
        it wrote for Xwayland."""
        pattern = re.compile(r"Using public X11 display :(\d+), \(using :(\d+) for managed")

        def logged():
            return pattern.search(read_file(self.log("gnome-shell")))

        numbers = self._wait("mutter named no X display (see %s)" % self.log("gnome-shell"),
                             logged).groups()
        # Mutter leaves its lock files and sockets behind when it stops.
        write_file(self.path("x-displays"), " ".join(numbers))
        self.env["DISPLAY"] = ":" + numbers[0]
        self.env["XAUTHORITY"] = self._wait(
            "no Xwayland authority file in %s" % self.path("runtime"),
            lambda: glob.glob(self.path("runtime", ".mutter-Xwaylandauth.*")))[0]

    def _leave_overview(self):
        def left():
            try:
                if get_property(*SHELL, "org.gnome.Shell", "OverviewActive", env=self.env):
                    call(*SHELL, "org.freedesktop.DBus.Properties.Set", "org.gnome.Shell",
                         "OverviewActive", "<false>", env=self.env)
                    return False
                return True
            except Failure:
                return False

        self._wait("the shell did not leave the Overview (see %s)" % self.log("gnome-shell"),
                   left)

    def _start_session_manager(self):
        """gnome-session with an empty session: no components of its own,
        only org.gnome.SessionManager (inhibitors, presence), in the mode
        the installed one has for running without systemd."""
        sessions = os.path.join(self.env["XDG_CONFIG_HOME"], "gnome-session", "sessions")
        os.makedirs(sessions, exist_ok=True)
        write_file(os.path.join(sessions, SESSION_NAME + ".session"),
               "[GNOME Session]\nName=%s\nRequiredComponents=\n" % SESSION_NAME)
        autostart = self.path("session-autostart")
        os.makedirs(autostart, exist_ok=True)
        self.spawn([GNOME_SESSION, gnome_version.installed().session_manager_mode,
                    "--session=" + SESSION_NAME,
                    "--disable-acceleration-check", "-a", autostart], "gnome-session")
        self._wait("gnome-session did not come up (see %s)" % self.log("gnome-session"),
                   lambda: name_has_owner(SESSION_MANAGER, env=self.env))

    def _write_env_file(self):
        self.write_env_file(["SESSION_MANAGER", "QT_QPA_PLATFORM", "GDK_BACKEND"])

    def _wait(self, message, ready):
        return self.wait_watching_children(message, ready)

    # --- reading back ---

    def xwayland_pid(self):
        if self.shell is None:
            return None
        for pid in processes.children(self.shell.pid):
            if read_file("/proc/%d/comm" % pid) == "Xwayland":
                return pid
        return None

    def memory(self):
        """Resident memory in KiB of the shell and of its Xwayland."""
        xwayland = self.xwayland_pid()
        return {"gnome-shell": rss_kib(self.shell.pid) if self.shell else 0,
                "Xwayland": rss_kib(xwayland) if xwayland else 0}

    # --- stopping ---

    def stop(self):
        """Stops the shell first (it would start the desktop icons' process
        again), then every process behind a connection to the session's bus
        (the services the bus started are children of init by now), then
        what the session started, the buses last."""
        shell = read_file(self.path("shell-pid"))
        if shell:
            processes.stop([int(shell)])
            if self.shell is not None:
                self.shell.wait()
            os.remove(self.path("shell-pid"))
        self.stop_bus_clients(spared=self.recorded_pids())
        super().stop()
        self.shell = None
        for number in read_file(self.path("x-displays")).split():
            x_display.give_back_display(int(number))



USAGE = ("usage: gnome_desktop start DIR [--session-manager] [--extension-dir DIR] | "
         "stop DIR | run [--session-manager] [--extension-dir DIR] [--keep] -- CMD...")


def main(argv):
    return desktop_main(argv, {"--session-manager": ("session_manager", True),
                               "--extension-dir": ("extension_dir", TAKES_VALUE)},
                        GnomeDesktop, "gnome-desktop", USAGE)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
