"""A virtual XFCE desktop for tests, the bench and the demo: an X server, a
private session bus and home, xfwm4, xfdesktop and xfce4-panel.

    python3 -m ondrala_testing.virtual_desktop start DIR [--monitors 1|2]
        Starts the desktop with everything kept under DIR and writes shell
        `export` lines for its environment to DIR/env. One monitor: Xvfb,
        whose only monitor xfdesktop calls "screen". Two: Xorg with the dummy
        driver and the outputs DUMMY0 and DUMMY1 (960x1080 each, side by side).
    python3 -m ondrala_testing.virtual_desktop stop DIR
        Stops everything the desktop started, bus-activated services and
        programs started in the session included.
    python3 -m ondrala_testing.virtual_desktop run [--monitors 1|2] [--keep] -- CMD...
        Starts a desktop in a temporary directory, runs CMD in its environment,
        stops it and exits with CMD's status. The directory is removed unless
        --keep is given or something failed: then its path is printed, and
        its logs are in DIR/log.

From Python: `with VirtualDesktop(monitors=2) as desktop:` starts one and makes
its environment this process's until the block ends.

Run it under `unshare -n` to keep what runs in the desktop off the network:
X and the session bus use sockets in the file system, which work there.
"""

import os
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from . import processes
from .tools import GDBUS, XPROP, XRANDR, run
from .waiting import Failure

READY_TIMEOUT = 30
XORG = "/usr/bin/Xorg"
XVFB = "/usr/bin/Xvfb"
DBUS_DAEMON = "/usr/bin/dbus-daemon"
# What a program of the session needs to find it, and what it must not see.
SESSION_VARIABLES = ["DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_CONFIG_HOME",
                     "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP",
                     "XDG_SESSION_TYPE"]
FOREIGN_VARIABLES = ["WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"]

# Claims on X display numbers: the X servers here write no lock files, and
# one in another network namespace would take over the socket in
# /tmp/.X11-unix. A claim is a directory holding the PID of its X server; a
# claim whose server is gone is stale and taken over.
CLAIMS = "/tmp/.ondrala-x-displays"
DISPLAY_NUMBERS = range(20, 300)

XORG_CONFIG = """\
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 64000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "960x1080" 85.25 960 1032 1136 1312 1080 1083 1093 1120 -hsync +vsync
    Modeline "1920x1080" 173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "960x1080"
        Virtual 1920 1080
    EndSubSection
EndSection
"""

# A panel with only the tray, so that no first-start dialog asks which panel
# layout to use and status items have a host.
PANEL_CONFIG = """\
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
"""


def _write(path, text):
    with open(path, "w") as f:
        f.write(text)


def _read(path, default=""):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return default


def claim_display():
    os.makedirs(CLAIMS, exist_ok=True)
    try:
        os.chmod(CLAIMS, 0o1777)
    except OSError:
        pass
    for number in DISPLAY_NUMBERS:
        if os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
            continue
        claim = os.path.join(CLAIMS, str(number))
        try:
            os.mkdir(claim)
        except FileExistsError:
            owner = _read(os.path.join(claim, "pid"))
            # Owned by a live server, or being set up right now: not ours.
            if not owner or processes.alive(int(owner)):
                continue
            shutil.rmtree(claim, ignore_errors=True)
            try:
                os.mkdir(claim)
            except FileExistsError:
                continue
        _write(os.path.join(claim, "pid"), str(os.getpid()))
        return number
    raise Failure("no free X display number")


def release_display(number):
    shutil.rmtree(os.path.join(CLAIMS, str(number)), ignore_errors=True)


def read_line(fd, timeout):
    """The first line written to `fd`, or what came before it was closed or
    the time ran out."""
    data = b""
    deadline = time.monotonic() + timeout
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        chunk = os.read(fd, 256)
        if not chunk:
            break
        data += chunk
    return data.split(b"\n", 1)[0].decode().strip()


class VirtualDesktop:
    def __init__(self, directory=None, monitors=1, keep=False):
        if monitors not in (1, 2):
            raise Failure("a virtual desktop has 1 or 2 monitors, not %r" % (monitors,))
        self.temporary = directory is None
        self.dir = os.path.abspath(directory or tempfile.mkdtemp(prefix="ondrala-vd.", dir="/tmp"))
        self.monitors = monitors
        self.keep = keep
        self.env = {}
        self._children = []
        self._saved_environ = None

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def log(self, name):
        return self.path("log", name + ".log")

    def monitor_names(self):
        """xfdesktop's names of the monitors, left to right."""
        return ["DUMMY0", "DUMMY1"] if self.monitors == 2 else ["screen"]

    # --- starting ---

    def start(self):
        if _read(self.path("pids")):
            raise Failure("%s already holds a running desktop; stop it first" % self.dir)
        for sub in ("log", "home/Desktop", "config", "data", "cache", "runtime"):
            os.makedirs(self.path(sub), exist_ok=True)
        os.chmod(self.path("runtime"), 0o700)
        _write(self.path("pids"), "")
        env = {k: v for k, v in os.environ.items() if k not in FOREIGN_VARIABLES}
        env.update(HOME=self.path("home"), XDG_CONFIG_HOME=self.path("config"),
                   XDG_DATA_HOME=self.path("data"), XDG_CACHE_HOME=self.path("cache"),
                   XDG_RUNTIME_DIR=self.path("runtime"), XDG_CURRENT_DESKTOP="XFCE",
                   XDG_SESSION_TYPE="x11")
        self.env = env
        xfconf = self.path("config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(xfconf, exist_ok=True)
        _write(os.path.join(xfconf, "xfce4-panel.xml"), PANEL_CONFIG)
        _write(self.path("home", "Desktop", "notes.txt"), "A file on the desktop.\n")
        # Anything that fails from here on leaves nothing running, and the
        # directory with the log the message names.
        try:
            env["DISPLAY"] = ":%d" % self._start_x_server()
            if self.monitors == 2:
                self._arrange_two_monitors()
            env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus()
            self._write_env_file()
            self.spawn(["/usr/bin/xfwm4", "--compositor=off"], "xfwm4")
            self.spawn(["/usr/bin/xfdesktop"], "xfdesktop")
            self.spawn(["/usr/bin/xfce4-panel"], "xfce4-panel")
            self._wait("xfdesktop did not come up (see %s)" % self.log("xfdesktop"),
                       self._desktop_ready)
            self._wait("the panel's tray did not come up (see %s)" % self.log("xfce4-panel"),
                       self._tray_host_ready)
        except BaseException:
            self.stop()
            self.keep = True
            raise
        return self

    def spawn(self, argv, log_name, extra_env=None):
        """Starts a program of the desktop, logging to DIR/log/NAME.log; it
        is stopped with the desktop."""
        env = dict(self.env, **(extra_env or {}))
        with open(self.log(log_name), "ab") as log:
            child = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, start_new_session=True)
        self._record(child)
        return child

    def _record(self, child):
        self._children.append(child)
        with open(self.path("pids"), "a") as f:
            f.write("%d\n" % child.pid)

    def _start_x_server(self, xvfb=False, claim_file="display-claim", log_name="xorg"):
        """Starts the X server (Xvfb with one 1920x1080 screen when there is
        one monitor or `xvfb` is set), its display number claimed in
        DIR/`claim_file`; its display number once it accepts clients."""
        log = self.log(log_name)
        for _ in range(5):
            number = claim_display()
            _write(self.path(claim_file), str(number))
            if self.monitors == 2 and not xvfb:
                _write(self.path("xorg.conf"), XORG_CONFIG)
                argv = [XORG, ":%d" % number, "-config", self.path("xorg.conf"),
                        "-logfile", self.log("xorg-server"), "-noreset", "-novtswitch",
                        "-sharevts", "-nolisten", "tcp"]
            else:
                argv = [XVFB, ":%d" % number, "-screen", "0", "1920x1080x24", "-nolisten",
                        "tcp", "-noreset"]
            # -displayfd reports the number once the server accepts clients.
            ready, report = os.pipe()
            with open(log, "ab") as out:
                server = subprocess.Popen(argv + ["-displayfd", str(report)], pass_fds=(report,),
                                          stdout=out, stderr=subprocess.STDOUT,
                                          stdin=subprocess.DEVNULL, start_new_session=True)
            os.close(report)
            _write(os.path.join(CLAIMS, str(number), "pid"), str(server.pid))
            reported = read_line(ready, READY_TIMEOUT)
            os.close(ready)
            if reported == str(number):
                self._record(server)
                return number
            # Lost a race for the number to a server we could not see: next one.
            server.kill()
            server.wait()
            release_display(number)
        raise Failure("the X server did not start (see %s)" % log)

    def _arrange_two_monitors(self):
        run([XRANDR, "--addmode", "DUMMY1", "960x1080"], env=self.env)
        run([XRANDR, "--output", "DUMMY0", "--mode", "960x1080", "--pos", "0x0", "--primary",
             "--output", "DUMMY1", "--mode", "960x1080", "--pos", "960x0", "--fb", "1920x1080"],
            check=True, env=self.env)
        if "DUMMY1" not in (run([XRANDR, "--listactivemonitors"], env=self.env) or ""):
            raise Failure("DUMMY1 did not come up (see %s)" % self.log("xorg-server"))

    def _start_bus(self):
        address = "unix:path=" + self.path("runtime", "bus")
        # A socket path must fit in 108 bytes; fall back to a short directory.
        if len(address) > 100:
            short = tempfile.mkdtemp(prefix="ondrala-bus.", dir="/tmp")
            _write(self.path("bus-dir"), short)
            address = "unix:path=" + os.path.join(short, "bus")
        ready, report = os.pipe()
        # Services the bus starts inherit its environment: this desktop's.
        with open(self.log("dbus"), "ab") as out:
            bus = subprocess.Popen([DBUS_DAEMON, "--session", "--nofork", "--nopidfile",
                                    "--address=" + address, "--print-address=%d" % report],
                                   pass_fds=(report,), env=self.env, stdout=out,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   start_new_session=True)
        os.close(report)
        self._record(bus)
        printed = read_line(ready, READY_TIMEOUT)
        os.close(ready)
        if not printed:
            raise Failure("the session bus did not start (see %s)" % self.log("dbus"))
        return printed

    def _write_env_file(self):
        lines = ["export %s=%s" % (k, shlex.quote(self.env[k])) for k in SESSION_VARIABLES]
        _write(self.path("env"), "\n".join(lines + ["unset WAYLAND_DISPLAY SESSION_MANAGER"]) + "\n")

    def _wait(self, message, ready):
        deadline = time.monotonic() + READY_TIMEOUT
        while not ready():
            if time.monotonic() > deadline:
                raise Failure(message)
            time.sleep(0.05)

    def _wait_watching_children(self, message, ready, timeout):
        """Waits until `ready()` gives a true value and returns it; fails at
        once, naming it, when a process the session started has exited."""
        deadline = time.monotonic() + timeout
        while True:
            value = ready()
            if value:
                return value
            for child in self._children:
                if child.poll() is not None:
                    raise Failure("%s exited with status %d: %s" % (
                        os.path.basename(child.args[0]), child.returncode, message))
            if time.monotonic() > deadline:
                raise Failure(message)
            time.sleep(0.1)

    def _desktop_ready(self):
        """xfdesktop has its window and has drawn a picture on every monitor
        (it names monitor K's picture in the root property XFDESKTOP_IMAGE_FILE_K)."""
        root = run([XPROP, "-root", "XFCE_DESKTOP_WINDOW", "XFDESKTOP_IMAGE_FILE_0",
                    "XFDESKTOP_IMAGE_FILE_%d" % (self.monitors - 1)], env=self.env) or ""
        return "window id" in root and "not found" not in root and "no such atom" not in root

    def _tray_host_ready(self):
        reply = run([GDBUS, "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
                     "--object-path", "/StatusNotifierWatcher", "--method",
                     "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                     "IsStatusNotifierHostRegistered"], env=self.env) or ""
        return "true" in reply

    # --- stopping ---

    def stop(self):
        """Stops the programs of the session first (bus-activated services,
        programs started by tests, a streaming app reparented to init), then
        the desktop itself in reverse order of starting, the X server last."""
        address = self.env.get("DBUS_SESSION_BUS_ADDRESS") or self._address_from_env_file()
        pids = processes.in_session(address.split(",", 1)[0]) if address else []
        recorded = [int(p) for p in _read(self.path("pids")).split()]
        pids += [p for p in reversed(recorded) if p not in pids]
        processes.stop(pids)
        for child in self._children:
            child.wait()
        self._children = []
        if os.path.exists(self.path("pids")):
            _write(self.path("pids"), "")
        claim = _read(self.path("display-claim"))
        if claim:
            release_display(claim)
            os.remove(self.path("display-claim"))
        bus_dir = _read(self.path("bus-dir"))
        if bus_dir:
            shutil.rmtree(bus_dir, ignore_errors=True)
            os.remove(self.path("bus-dir"))

    def _address_from_env_file(self):
        for line in _read(self.path("env")).splitlines():
            words = shlex.split(line)
            if len(words) == 2 and words[0] == "export" and words[1].startswith("DBUS_SESSION_BUS_ADDRESS="):
                return words[1].split("=", 1)[1]
        return ""

    # What begins this desktop's messages.
    NAME = "virtual-desktop"

    def remove(self):
        """Removes the directory, or says where it is kept."""
        if self.keep:
            print("%s: kept %s (logs in %s)" % (self.NAME, self.dir, self.path("log")),
                  file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    # --- as this process's desktop ---

    def session_environment(self):
        return dict(self.env, ONDRALA_VIRTUAL_DESKTOP=self.dir)

    def __enter__(self):
        # A terminated driver still stops its desktop.
        if signal.getsignal(signal.SIGTERM) == signal.SIG_DFL:
            signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
        self.start()
        self._saved_environ = dict(os.environ)
        os.environ.clear()
        os.environ.update(self.session_environment())
        return self

    def __exit__(self, kind, error, trace):
        os.environ.clear()
        os.environ.update(self._saved_environ)
        self.stop()
        if kind is not None and self.temporary:
            self.keep = True
        if self.temporary or self.keep:
            self.remove()
        return False


def command_run(monitors, keep, command):
    return run_in(VirtualDesktop(monitors=monitors, keep=keep), command, "virtual-desktop")


def run_in(desktop, command, name):
    """Starts `desktop`, runs `command` in it and stops it (kept, with its
    logs, when the command fails); the command's exit status. `name` begins
    the messages."""

    def interrupted(number, _):
        raise SystemExit(128 + number)

    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGTERM, interrupted)
    status = 1
    try:
        desktop.start()
        child = subprocess.Popen(command, env=desktop.session_environment())
        status = child.wait()
        status = 128 - status if status < 0 else status
    except Failure as failure:
        print("%s: %s" % (name, failure), file=sys.stderr)
    except OSError as error:
        print("%s: cannot run %s: %s" % (name, command[0], error), file=sys.stderr)
    except SystemExit as stop:
        status = stop.code
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        desktop.stop()
        if status != 0:
            desktop.keep = True
        desktop.remove()
    return status


USAGE = ("usage: virtual_desktop start DIR [--monitors 1|2] | stop DIR | "
         "run [--monitors 1|2] [--keep] -- CMD...")


def main(argv):
    words = list(argv)
    if not words or words[0] not in ("start", "stop", "run"):
        print(USAGE, file=sys.stderr)
        return 2
    action = words.pop(0)
    command = []
    if "--" in words:
        command = words[words.index("--") + 1:]
        words = words[:words.index("--")]
    monitors, keep, places = 1, False, []
    while words:
        word = words.pop(0)
        if word == "--monitors" and words:
            monitors = int(words.pop(0)) if words[0] in ("1", "2") else 0
        elif word == "--keep":
            keep = True
        elif word.startswith("-"):
            print("virtual-desktop: unknown option %s\n%s" % (word, USAGE), file=sys.stderr)
            return 2
        else:
            places.append(word)
    if monitors not in (1, 2):
        print("virtual-desktop: --monitors takes 1 or 2", file=sys.stderr)
        return 2
    return start_stop_or_run(action, places, command,
                             lambda argv: command_run(monitors, keep, argv),
                             lambda place: VirtualDesktop(place, monitors=monitors),
                             "virtual-desktop", USAGE)


# In desktop_main's options: the option takes the next word as its value.
TAKES_VALUE = object()


def desktop_main(argv, options, run, desktop_in, name, usage):
    """The command line of a desktop module:
    `start DIR | stop DIR | run [--keep] -- CMD...` with the module's own
    options, `options` mapping each to the keyword it sets and the value
    ({"--x11": ("x11", True)}), or TAKES_VALUE for the word after it.
    `run(keep, argv, **chosen)` runs a command in a desktop of its own,
    `desktop_in(DIR, **chosen)` gives the one kept in DIR. The exit status;
    `name` begins the messages."""
    words = list(argv)
    if not words or words[0] not in ("start", "stop", "run"):
        print(usage, file=sys.stderr)
        return 2
    action = words.pop(0)
    command = []
    if "--" in words:
        command = words[words.index("--") + 1:]
        words = words[:words.index("--")]
    keep, chosen, places = False, {}, []
    while words:
        word = words.pop(0)
        if word == "--keep":
            keep = True
        elif word in options:
            key, value = options[word]
            if value is TAKES_VALUE:
                if not words:
                    print("%s: %s needs a value\n%s" % (name, word, usage), file=sys.stderr)
                    return 2
                value = words.pop(0)
            chosen[key] = value
        elif word.startswith("-"):
            print("%s: unknown option %s\n%s" % (name, word, usage), file=sys.stderr)
            return 2
        else:
            places.append(word)
    return start_stop_or_run(action, places, command, lambda argv: run(keep, argv, **chosen),
                             lambda place: desktop_in(place, **chosen), name, usage)


def start_stop_or_run(action, places, command, run, desktop_in, name, usage):
    """What `start DIR`, `stop DIR` and `run -- CMD` do for any desktop:
    `run(argv)` runs a command in a desktop of its own, `desktop_in(DIR)`
    gives the desktop kept in DIR. The exit status; `name` begins the
    messages."""
    try:
        if action == "run":
            if not command or places:
                print(usage, file=sys.stderr)
                return 2
            return run(command)
        if len(places) != 1 or command:
            print(usage, file=sys.stderr)
            return 2
        desktop = desktop_in(places[0])
        if action == "start":
            desktop.start()
            print(desktop.path("env"))
        else:
            if not os.path.isdir(desktop.dir):
                raise Failure("no desktop in " + places[0])
            desktop.stop()
        return 0
    except Failure as failure:
        print("%s: %s" % (name, failure), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
