"""What every virtual desktop session here shares, whichever desktop it runs:
its directory (logs, home, runtime), its environment and the `env` file
that exports it, the programs it starts and stops by PID, its session bus,
being this process's desktop inside `with`, and the `start DIR | stop DIR |
run -- CMD` command line of each desktop module.

A desktop builds on DesktopSession: `_prepare()` lays out the directory and
the environment, `_launch()` starts its programs. The files are read and
written with read_file and write_file."""

import glob
import os
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from . import bus, processes
from .waiting import Failure

READY_TIMEOUT = 30
DBUS_DAEMON = "/usr/bin/dbus-daemon"
# What a program of the session must not see of the caller's desktop.
FOREIGN_VARIABLES = ["WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"]
WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
SYSTEM_SERVICES = "/usr/share/dbus-1/services"
# A private bus (start_private_buses): its activatable services are only those
# linked into the session's own folder.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{type}</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  {servicedir}
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def write_file(path, text):
    with open(path, "w") as f:
        f.write(text)


def read_file(path, default=""):
    """The file's text without surrounding white space; `default` when it
    cannot be read."""
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return default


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


class DesktopSession:
    # What begins this desktop's messages.
    NAME = "desktop-session"
    # What a program of the session needs to find it; written to DIR/env.
    SESSION_VARIABLES = []
    READY_TIMEOUT = READY_TIMEOUT

    def __init__(self, directory=None, monitors=1, keep=False, prefix="ondrala-vd."):
        self.temporary = directory is None
        self.dir = os.path.abspath(directory or tempfile.mkdtemp(prefix=prefix, dir="/tmp"))
        self.monitors = monitors
        self.keep = keep
        self.env = {}
        self._children = []
        self._saved_environ = None
        self.began = None
        # Seconds from start() to each stage, for the bench and the curious.
        self.timings = {}

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def log(self, name):
        return self.path("log", name + ".log")

    # --- starting ---

    def start(self):
        """Starts the session. Anything that fails while its programs start
        leaves nothing running, and the directory with the log the message
        names."""
        if read_file(self.path("pids")):
            raise Failure("%s already holds a running desktop; stop it first" % self.dir)
        self.began = time.monotonic()
        self._prepare()
        try:
            self._launch()
        except BaseException:
            self.stop()
            self.keep = True
            raise
        return self

    def _prepare(self):
        raise NotImplementedError

    def _launch(self):
        raise NotImplementedError

    def make_directories(self, subfolders):
        """DIR's `subfolders` (a private runtime folder among them) and an
        empty list of the PIDs the session starts."""
        for sub in subfolders:
            os.makedirs(self.path(sub), exist_ok=True)
        os.chmod(self.path("runtime"), 0o700)
        write_file(self.path("pids"), "")

    def make_environment(self, not_inherited, **values):
        """This process's environment without `not_inherited`, with `values`."""
        self.env = {k: v for k, v in os.environ.items() if k not in not_inherited}
        self.env.update(values)
        return self.env

    def mark(self, stage):
        self.timings[stage] = time.monotonic() - self.began

    def spawn(self, argv, log_name, extra_env=None):
        """Starts a program of the desktop, logging to DIR/log/NAME.log; it
        is stopped with the desktop."""
        env = dict(self.env, **(extra_env or {}))
        with open(self.log(log_name), "ab") as log:
            child = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, start_new_session=True)
        self.record(child)
        return child

    def record(self, child):
        """Counts `child` among the session's programs, stopped with it."""
        self._children.append(child)
        with open(self.path("pids"), "a") as f:
            f.write("%d\n" % child.pid)

    def bus_directory(self):
        """Where the session's bus sockets go: the runtime folder, or a short
        folder of its own when a socket's path there would not fit in the 108
        bytes a socket address holds."""
        runtime = self.path("runtime")
        if len(runtime) <= 80:
            return runtime
        short = tempfile.mkdtemp(prefix="ondrala-bus.", dir="/tmp")
        write_file(self.path("bus-dir"), short)
        return short

    def start_bus_daemon(self, options, log_name, what):
        """A dbus-daemon with `options`, logging to DIR/log/`log_name`.log;
        its address once it listens. Services it starts inherit its
        environment: this session's."""
        ready, report = os.pipe()
        with open(self.log(log_name), "ab") as out:
            daemon = subprocess.Popen([DBUS_DAEMON] + options + [
                "--nofork", "--nopidfile", "--print-address=%d" % report],
                pass_fds=(report,), env=self.env, stdout=out, stderr=subprocess.STDOUT,
                stdin=subprocess.DEVNULL, start_new_session=True)
        os.close(report)
        self.record(daemon)
        printed = read_line(ready, READY_TIMEOUT)
        os.close(ready)
        if not printed:
            raise Failure("the %s did not start (see %s)" % (what, self.log(log_name)))
        return printed

    def start_session_bus(self):
        """A session bus with the system's configuration (and so its
        activatable services); its address."""
        address = "unix:path=" + os.path.join(self.bus_directory(), "bus")
        return self.start_bus_daemon(["--session", "--address=" + address], "dbus",
                                     "session bus")

    def link_services(self, patterns):
        """Links the installed activatable services matching `patterns`
        (file names without .service, with wildcards) into DIR/services,
        the only ones a private session bus starts: this machine has other
        desktops' services of the same names (notification daemons) too."""
        os.makedirs(self.path("services"), exist_ok=True)
        for pattern in patterns:
            for service in glob.glob(os.path.join(SYSTEM_SERVICES, pattern + ".service")):
                target = self.path("services", os.path.basename(service))
                if not os.path.lexists(target):
                    os.symlink(service, target)

    def start_private_buses(self):
        """An empty private system bus (desktops ask it for logind and
        UPower and go on without them) and a session bus that starts only
        the services in DIR/services; their addresses in the environment."""
        sockets = self.bus_directory()
        for name, servicedir in (("system-bus", ""), ("session-bus", "<servicedir>%s</servicedir>"
                                                      % self.path("services"))):
            write_file(self.path(name + ".conf"), BUS_CONFIG.format(
                type=name.split("-")[0], servicedir=servicedir,
                socket=os.path.join(sockets, "system_bus" if name == "system-bus" else "bus")))
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.start_bus_daemon(
            ["--config-file=" + self.path("system-bus.conf")], "system-bus", "system bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.start_bus_daemon(
            ["--config-file=" + self.path("session-bus.conf")], "session-bus", "session bus")

    def write_env_file(self, unset):
        """DIR/env: `export` lines for the session's variables it has, and
        `unset` for those of the caller's desktop it must not see."""
        lines = ["export %s=%s" % (k, shlex.quote(self.env[k])) for k in self.SESSION_VARIABLES
                 if k in self.env]
        write_file(self.path("env"), "\n".join(lines + ["unset " + " ".join(unset)]) + "\n")

    def wait_watching_children(self, message, ready, timeout=None):
        """Waits until `ready()` gives a true value and returns it; fails at
        once, naming it, when a process the session started has exited."""
        deadline = time.monotonic() + (timeout or self.READY_TIMEOUT)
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

    def tray_host_registered(self):
        """A status notifier host has registered with the session's watcher."""
        try:
            return bus.get_property(*WATCHER, WATCHER[0], "IsStatusNotifierHostRegistered",
                                    env=self.env)
        except Failure:
            return False  # no watcher yet

    # --- stopping ---

    def bus_address(self):
        return self.env.get("DBUS_SESSION_BUS_ADDRESS") or self._address_from_env_file()

    def stop_bus_clients(self, spared=()):
        """Stops every process behind a connection to the session's bus
        (services the bus started are children of init by now) but this
        process, its ancestors and `spared`; none when the bus is gone."""
        address = self.bus_address()
        if not address:
            return
        skip = processes.ancestors() | set(spared)
        try:
            pids = [p for p in bus.client_pids({"DBUS_SESSION_BUS_ADDRESS": address})
                    if p not in skip]
        except Failure:
            pids = []  # the bus is gone already
        processes.stop(pids)

    def stop(self):
        """Stops the programs of the session first (bus-activated services,
        programs started by tests, a streaming app reparented to init), then
        what the session started in reverse order of starting."""
        address = self.bus_address()
        pids = processes.in_session(address.split(",", 1)[0]) if address else []
        pids += [p for p in reversed(self.recorded_pids()) if p not in pids]
        processes.stop(pids)
        for child in self._children:
            child.wait()
        self._children = []
        if os.path.exists(self.path("pids")):
            write_file(self.path("pids"), "")
        bus_dir = read_file(self.path("bus-dir"))
        if bus_dir:
            shutil.rmtree(bus_dir, ignore_errors=True)
            os.remove(self.path("bus-dir"))

    def recorded_pids(self):
        """The PIDs of what the session started, first started first."""
        return [int(p) for p in read_file(self.path("pids")).split()]

    def _address_from_env_file(self):
        for line in read_file(self.path("env")).splitlines():
            words = shlex.split(line)
            if len(words) == 2 and words[0] == "export" and words[1].startswith("DBUS_SESSION_BUS_ADDRESS="):
                return words[1].split("=", 1)[1]
        return ""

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


# In desktop_main's options: the option takes the next word as its value.
TAKES_VALUE = object()


def desktop_main(argv, options, make_desktop, name, usage):
    """The command line of a desktop module:
    `start DIR | stop DIR | run [--keep] -- CMD...` with the module's own
    options, `options` mapping each to the keyword it sets and the value
    ({"--x11": ("x11", True)}), or TAKES_VALUE for the word after it.
    `make_desktop(DIR or None, keep=..., **chosen)` gives the desktop: the
    one kept in DIR, or a new one in a folder of its own to run a command
    in. The exit status; `name` begins the messages."""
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
    try:
        if action == "run":
            if not command or places:
                print(usage, file=sys.stderr)
                return 2
            return run_in(make_desktop(None, keep=keep, **chosen), command, name)
        if len(places) != 1 or command:
            print(usage, file=sys.stderr)
            return 2
        desktop = make_desktop(places[0], **chosen)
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
