"""The session bus through gdbus: method calls, properties, name owners, the
processes behind its connections and a watch on the signals a name sends.

Every call goes to the bus of the process's environment, or of `env` when one
is given (as a desktop session does while it starts). A call that fails,
the bus gone included, is a Failure that says what failed."""

import subprocess
import threading
import time

from . import gvariant
from .tools import GDBUS
from .waiting import Failure, wait_until

DBUS = ("org.freedesktop.DBus", "/org/freedesktop/DBus")


def call(dest, path, method, *args, env=None, timeout=10):
    """Calls `method` (interface.Member) and gives its reply as Python values
    (a tuple); arguments are written as gdbus reads them."""
    result = subprocess.run([GDBUS, "call", "--session", "--dest", dest, "--object-path", path,
                             "--method", method, "--"] + [str(a) for a in args],
                            capture_output=True, text=True, timeout=timeout, env=env)
    if result.returncode != 0:
        raise Failure("%s on %s failed: %s" % (method, dest, result.stderr.strip()))
    return gvariant.parse(result.stdout)


def get_property(dest, path, interface, name, env=None):
    return call(dest, path, "org.freedesktop.DBus.Properties.Get", interface, name, env=env)[0]


def name_has_owner(name, env=None):
    return call(*DBUS, "org.freedesktop.DBus.NameHasOwner", name, env=env)[0]


def connection_pid(name, env=None):
    """The PID of the process behind a bus name, or None when it is gone."""
    try:
        return call(*DBUS, "org.freedesktop.DBus.GetConnectionUnixProcessID", name, env=env)[0]
    except Failure:
        return None


def client_pids(env=None):
    """The PIDs behind every connection to the bus, each once."""
    pids = []
    for name in call(*DBUS, "org.freedesktop.DBus.ListNames", env=env)[0]:
        if not name.startswith(":"):
            continue
        pid = connection_pid(name, env=env)  # None: gone meanwhile
        if pid is not None and pid not in pids:
            pids.append(pid)
    return pids


class SignalWatch:
    """The signals a bus name sends, each line with the time it arrived."""

    def __init__(self, name, timeout=10):
        self.lines = []
        self._subscribed = threading.Event()
        self.process = subprocess.Popen([GDBUS, "monitor", "--session", "--dest", name],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, start_new_session=True)
        threading.Thread(target=self._read, args=(name,), daemon=True).start()
        # gdbus asks who owns the name after it has subscribed to its
        # signals, and the bus answers in order: once it prints the owner,
        # no signal can be missed.
        if not self._subscribed.wait(timeout):
            self.stop()
            raise Failure("gdbus monitor did not start watching " + name)

    def _read(self, name):
        for line in self.process.stdout:
            if line.startswith("The name %s is owned by" % name):
                self._subscribed.set()
            self.lines.append((time.monotonic(), line))

    def times(self, member, since=0.0):
        """When signals named `member` arrived, from `since` on."""
        return [t for t, line in list(self.lines) if ("." + member + " ") in line and t >= since]

    def wait_for(self, member, since, timeout=10):
        return wait_until("the signal " + member, lambda: self.times(member, since), timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=10)
