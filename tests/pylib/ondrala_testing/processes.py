"""The processes of one desktop session, found by the session bus address in
their environment (bus-activated services get it with ",guid=..." added), and
stopped by PID."""

import os
import signal
import time


def _read(pid, name, mode="r"):
    with open("/proc/%s/%s" % (pid, name), mode) as f:
        return f.read()


def parent(pid):
    try:
        # The command name in field 2 may hold spaces and parentheses.
        return int(_read(pid, "stat").rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return 0


def ancestors(pid=None):
    """This process (or `pid`) and the processes it descends from."""
    found = set()
    pid = pid or os.getpid()
    while pid > 1:
        found.add(pid)
        pid = parent(pid)
    return found


def children(pid):
    return [int(p) for p in os.listdir("/proc") if p.isdigit() and parent(p) == pid]


def bus_address(env=None):
    """The session bus address without its ",guid=..." part."""
    return (env or os.environ)["DBUS_SESSION_BUS_ADDRESS"].split(",", 1)[0]


def in_session(address=None, name=None):
    """PIDs of the processes of the session on `address` (this process's by
    default), other than this process and its ancestors, which may carry the
    session's environment too; only those whose command is `name` if given."""
    needle = ("DBUS_SESSION_BUS_ADDRESS=" + (address or bus_address())).encode()
    skip = ancestors()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in skip:
            continue
        try:
            if name is not None and _read(entry, "comm").strip() != name:
                continue
            environ = _read(entry, "environ", "rb").split(b"\0")
        except OSError:
            continue
        if any(v == needle or v.startswith(needle + b",") for v in environ):
            found.append(int(entry))
    return found


def session_id(pid):
    """The session (setsid) a process belongs to, 0 when it is gone."""
    try:
        return int(_read(pid, "stat").rsplit(")", 1)[1].split()[3])
    except (OSError, IndexError, ValueError):
        return 0


def in_sessions(sids):
    """PIDs of the processes whose session is one of `sids`, other than this
    process and its ancestors: what a session manager started, which keeps
    its session when its parent dies and it is reparented to init, and may
    have dropped the bus address from its environment."""
    wanted = set(sids) - {0}
    skip = ancestors()
    return [int(p) for p in os.listdir("/proc")
            if p.isdigit() and int(p) not in skip and session_id(p) in wanted]


def alive(pid):
    """Running: there and not a zombie waiting for its parent."""
    try:
        return "\nState:\tZ" not in _read(pid, "status")
    except OSError:
        return False


def stop(pids, grace=5.0):
    """SIGTERM to each, SIGKILL to those still alive after `grace` seconds;
    returns once none is running."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + grace
    while True:
        left = [pid for pid in pids if alive(pid)]
        if not left:
            return
        if time.monotonic() >= deadline:
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            return
        time.sleep(0.05)
