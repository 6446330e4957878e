"""The session bus through gdbus: method calls, properties, name owners and a
watch on the signals a name sends."""

import subprocess
import threading
import time

from . import gvariant
from .tools import GDBUS
from .waiting import Failure, wait_until

DBUS = ("org.freedesktop.DBus", "/org/freedesktop/DBus")


def call(dest, path, method, *args, timeout=10):
    """Calls `method` (interface.Member) and gives its reply as Python values
    (a tuple); arguments are written as gdbus reads them."""
    result = subprocess.run([GDBUS, "call", "--session", "--dest", dest, "--object-path", path,
                             "--method", method, "--"] + [str(a) for a in args],
                            capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        raise Failure("%s on %s failed: %s" % (method, dest, result.stderr.strip()))
    return gvariant.parse(result.stdout)


def get_property(dest, path, interface, name):
    return call(dest, path, "org.freedesktop.DBus.Properties.Get", interface, name)[0]


def name_has_owner(name):
    return call(*DBUS, "org.freedesktop.DBus.NameHasOwner", name)[0]


def connection_pid(name):
    """The PID of the process behind a bus name, or None when it is gone."""
    try:
        return call(*DBUS, "org.freedesktop.DBus.GetConnectionUnixProcessID", name)[0]
    except Failure:
        return None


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
