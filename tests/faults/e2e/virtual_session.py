"""Drives the real ondrala program on the project's virtual XFCE desktop, the
way the panel and a user would: the tray item is found through the
StatusNotifierWatcher, its menu read and clicked through com.canonical.dbusmenu,
and the desktop is read back through xfconf and X window properties.

Standard library only. Every tool is started by absolute path with an argument
list, never through a shell. Everything started here is stopped by PID.
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
HARNESS = os.path.join(ROOT, "scripts", "virtual-desktop.sh")
GDBUS = "/usr/bin/gdbus"
XFCONF = "/usr/bin/xfconf-query"
XPROP = "/usr/bin/xprop"
UNSHARE = "/usr/bin/unshare"
LIVE_LABEL = "End Live (restore desktop)"
OFF_LABEL = "Go Live"
PICTURES = ["/usr/share/backgrounds/xfce/xfce-blue.jpg", "/usr/share/backgrounds/xfce/xfce-teal.jpg"]


class Failure(Exception):
    pass


def in_private_network():
    """Re-executes this script under `unshare -n` once, so that the X server,
    the clients and anything the program opens share one network namespace
    with loopback only (X's abstract socket is per namespace)."""
    # A terminated run still stops its desktop (the callers clean up in
    # `finally`).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if os.environ.get("ONDRALA_PRIVATE_NETWORK") == "1":
        return
    os.environ["ONDRALA_PRIVATE_NETWORK"] = "1"
    if os.path.exists(UNSHARE):
        probe = subprocess.run([UNSHARE, "-n", "/bin/true"], capture_output=True)
        if probe.returncode == 0:
            os.execv(UNSHARE, [UNSHARE, "-n", sys.executable] + sys.argv)
    print("note: no private network namespace (needs root); running in this one", file=sys.stderr)


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def decodes_as_live_state(text):
    """The rule the program's reader applies: a JSON object with "wallpapers"
    an object of strings and "hidIcons" a Boolean; other members ignored."""
    try:
        root = json.loads(text)
    except ValueError:
        return None
    if not isinstance(root, dict):
        return None
    wallpapers, hid = root.get("wallpapers"), root.get("hidIcons")
    if not isinstance(wallpapers, dict) or not isinstance(hid, bool):
        return None
    if not all(isinstance(v, str) for v in wallpapers.values()):
        return None
    return {"wallpapers": wallpapers, "hidIcons": hid}


class Desktop:
    """One virtual desktop, started by the project's harness."""

    def __init__(self, monitors=2, keep=False):
        self.dir = tempfile.mkdtemp(prefix="faults-vd-")
        self.keep = keep
        self.monitors = monitors
        self.children = []
        try:
            result = subprocess.run(["/bin/bash", HARNESS, "start", self.dir, "--monitors", str(monitors)],
                                    capture_output=True, text=True, timeout=90)
        except BaseException:  # interrupted half-way: leave nothing running
            self.stop()
            raise
        if result.returncode != 0:
            self.stop()
            raise Failure("the virtual desktop did not start: " + result.stderr.strip())
        dump = subprocess.run(["/bin/bash", "-c", '. "$1" && exec /usr/bin/env -0', "env", self.dir + "/env"],
                              capture_output=True, check=True).stdout
        self.env = dict(item.split("=", 1) for item in dump.decode().split("\0") if "=" in item)
        self.support = os.path.join(self.env["XDG_DATA_HOME"], "Ondrala")
        self.state_file = os.path.join(self.support, "live-state.json")

    # --- processes ---

    def run(self, argv, timeout=20, check=True):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(argv), result.returncode, result.stderr.strip()))
        return result.stdout

    def spawn(self, argv, log_name, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        log = open(os.path.join(self.dir, "log", log_name + ".log"), "ab")
        process = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        log.close()
        self.children.append(process)
        return process

    def stop(self):
        for process in self.children:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)
        subprocess.run(["/bin/bash", HARNESS, "stop", self.dir], capture_output=True, timeout=60)
        if not self.keep:
            subprocess.run(["/bin/rm", "-rf", "--", self.dir], timeout=60)

    # --- xfconf ---

    def xfconf_snapshot(self):
        """Every property of the pictures and icons, arrays included."""
        listing = self.run([XFCONF, "-c", "xfce4-desktop", "-l", "-v"])
        snapshot = {}
        for line in listing.splitlines():
            parts = line.split(None, 1)
            if not parts or not (parts[0].startswith("/backdrop/") or parts[0].startswith("/desktop-icons/")):
                continue
            value = parts[1].strip() if len(parts) > 1 else ""
            if value == "<<UNSUPPORTED>>":  # an array: read it on its own
                value = " ".join(self.run([XFCONF, "-c", "xfce4-desktop", "-p", parts[0]]).split())
            snapshot[parts[0]] = value
        return snapshot

    def xfconf_set(self, prop, kind, value):
        self.run([XFCONF, "-c", "xfce4-desktop", "-p", prop, "-n", "-t", kind, "-s", value])

    def picture_property(self, monitor):
        return "/backdrop/screen0/monitor%s/workspace0/last-image" % monitor

    def monitor_names(self):
        return ["DUMMY0", "DUMMY1"] if self.monitors == 2 else ["screen"]

    # --- windows ---

    def window_state(self, window):
        out = self.run([XPROP, "-id", window, "WM_STATE"], check=False)
        match = re.search(r"window state: (\w+)", out)
        return match.group(1) if match else None

    def client_windows(self):
        out = self.run([XPROP, "-root", "_NET_CLIENT_LIST"], check=False)
        return re.findall(r"0x[0-9a-f]+", out.split("#", 1)[-1]) if "#" in out else []


class Ondrala:
    """The program under test, started and found as the panel finds it."""

    def __init__(self, desktop, program, extra_env=None):
        self.desktop = desktop
        self.program = program
        self.extra_env = extra_env or {}
        self.process = None
        self.bus_name = None

    def start(self, timeout=20):
        self.process = self.desktop.spawn([self.program], "ondrala", self.extra_env)
        self.bus_name = wait_until(self.find_item, timeout, what="ondrala's tray item")
        wait_until(lambda: self.labels(), timeout, what="ondrala's menu")
        return self.process.pid

    def find_item(self):
        if self.process.poll() is not None:
            raise Failure("ondrala exited with status %d during start" % self.process.returncode)
        out = self.desktop.run([GDBUS, "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
                                "--object-path", "/StatusNotifierWatcher", "--method",
                                "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                                "RegisteredStatusNotifierItems"], check=False)
        for entry in re.findall(r"'([^']+)'", out):
            bus, _, path = entry.partition("/")
            path = "/" + path if path else "/StatusNotifierItem"
            item_id = self.desktop.run([GDBUS, "call", "--session", "--dest", bus, "--object-path", path,
                                        "--method", "org.freedesktop.DBus.Properties.Get",
                                        "org.kde.StatusNotifierItem", "Id"], check=False)
            if "'ondrala'" in item_id:
                return bus
        return None

    def labels(self):
        """(id, label) of every menu entry, in order, from the exported layout."""
        out = self.desktop.run([GDBUS, "call", "--session", "--dest", self.bus_name, "--object-path", "/MenuBar",
                                "--method", "com.canonical.dbusmenu.GetLayout", "0", "--", "-1", "[]"], check=False)
        return [(int(i), label) for i, label in re.findall(r"<\((\d+), \{[^}]*?'label': <'((?:[^'\\]|\\.)*)'>", out)]

    def item_id(self, label):
        for item_id, text in self.labels():
            if text == label:
                return item_id
        return None

    def is_live_in_menu(self):
        return self.item_id(LIVE_LABEL) is not None

    def click_command(self, item_id):
        """The argument list of the click the panel sends."""
        return [GDBUS, "call", "--session", "--dest", self.bus_name, "--object-path", "/MenuBar",
                "--method", "com.canonical.dbusmenu.Event", str(item_id), "clicked", "<int32 0>", "0"]

    def click(self, label):
        item_id = self.item_id(label)
        if item_id is None:
            raise Failure("no menu item %r (menu: %s)" % (label, [l for _, l in self.labels()]))
        self.desktop.run(self.click_command(item_id))

    def kill(self):
        if self.process and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=10)

    def quit(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.kill()
