"""KDE Plasma read back from outside: plasmashell's scripting, the desktop
containments and their wallpapers (live and in the appletsrc file), KWin's
windows, screenshots, the notification service's inhibition and a monitor
of calls on the session bus.

Every function works on the session of the process's environment, or of
`env` when one is given (as PlasmaDesktop does while it starts).
"""

import json
import os
import re
import subprocess
import tempfile
import threading
import uuid

from . import plasma_version
from .bus import call, get_property
from .screen import Capture
from .tools import CONVERT, IMPORT, XPROP, run
from .waiting import Failure, wait_until

SPECTACLE = "/usr/bin/spectacle"
KSCREEN_DOCTOR = "/usr/bin/kscreen-doctor"
XWD = "/usr/bin/xwd"
DBUS_MONITOR = "/usr/bin/dbus-monitor"
SHELL = ("org.kde.plasmashell", "/PlasmaShell")
KWIN = "org.kde.KWin"
NOTIFICATIONS = ("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
APPLETSRC = "plasma-org.kde.plasma.desktop-appletsrc"


def _env(env):
    return dict(env) if env is not None else dict(os.environ)


# --- plasmashell's scripting ---

def evaluate_script(script, env=None, timeout=20):
    """Runs `script` in plasmashell's scripting console and returns what it
    print()ed (without the last newline); a script error is a Failure."""
    # qdbus passes the text as it is; gdbus would first try to read it as
    # GVariant text.
    version = plasma_version.installed()
    result = subprocess.run([version.qdbus, SHELL[0], SHELL[1],
                             "org.kde.PlasmaShell.evaluateScript", script],
                            capture_output=True, text=True, timeout=timeout,
                            env=dict(_env(env), **version.qdbus_env))
    if result.returncode != 0:
        raise Failure("evaluateScript failed: %s" % (result.stderr.strip() or result.stdout))
    return result.stdout[:-1] if result.stdout.endswith("\n") else result.stdout


CONTAINMENTS_SCRIPT = """
var ds = desktopsForActivity(currentActivity()), out = [];
for (var i = 0; i < ds.length; i++) {
    var d = ds[i], config = {};
    d.currentConfigGroup = ["Wallpaper", d.wallpaperPlugin, "General"];
    var keys = d.configKeys;
    for (var k = 0; k < keys.length; k++)
        config[keys[k]] = d.readConfig(keys[k]);
    var g = d.screen >= 0 ? screenGeometry(d.screen) : null;
    out.push({id: d.id, screen: d.screen, plugin: d.wallpaperPlugin, config: config,
              geometry: g ? [g.x, g.y, g.width, g.height] : null});
}
print(JSON.stringify(out));
"""


def containments(env=None):
    """The desktop containments of the current activity as plasmashell has
    them now, by id: dicts with "id", "screen" (Plasma's screen number, which
    follows output priority), "geometry" ([x, y, width, height] of that
    screen), "plugin" (the wallpaper plugin) and "config" (the keys of its
    Wallpaper/<plugin>/General group, as plasmashell reads them)."""
    found = json.loads(evaluate_script(CONTAINMENTS_SCRIPT, env=env) or "[]")
    return sorted(found, key=lambda c: c["id"])


def containment_on(x, y, env=None):
    """The containment whose screen holds the point (x, y), or None."""
    for c in containments(env=env):
        g = c["geometry"]
        if g and g[0] <= x < g[0] + g[2] and g[1] <= y < g[1] + g[3]:
            return c
    return None


# --- the appletsrc file ---

_GROUP = re.compile(r"\[((?:[^\]\\]|\\.)*)\]")


def read_kconfig(path):
    """A KConfig file as {(group, subgroup, ...): {key: value}}, values as
    written (escapes kept); keys before any group under ()."""
    groups = {}
    current = ()
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return groups
    for line in lines:
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("["):
            current = tuple(_GROUP.findall(line))
            groups.setdefault(current, {})
        elif "=" in line:
            key, value = line.split("=", 1)
            groups.setdefault(current, {})[key.strip()] = value.strip()
    return groups


def appletsrc_path(env=None):
    return os.path.join(_env(env)["XDG_CONFIG_HOME"], APPLETSRC)


def appletsrc_groups(path=None, env=None):
    """What the appletsrc file says about desktop wallpapers: the group of
    each desktop containment ([Containments][ID], the ones that belong to an
    activity; panels do not) and every group under its [Wallpaper], as
    read_kconfig gives them. Plasma writes the file a few seconds after a
    change: poll."""
    groups = read_kconfig(path or appletsrc_path(env))
    wallpapered = {g[1] for g, keys in groups.items()
                   if len(g) == 2 and g[0] == "Containments" and keys.get("activityId")}
    return {g: keys for g, keys in groups.items()
            if len(g) >= 2 and g[0] == "Containments" and g[1] in wallpapered
            and (len(g) == 2 or g[2] == "Wallpaper")}


# --- the screen ---

# The X display a nested KWin draws its outputs on (Plasma 6's Wayland
# session: see PlasmaVersion.nested_for_screenshots).
NESTED_DISPLAY = "ONDRALA_KWIN_HOST_DISPLAY"


def screenshot(path=None, env=None, timeout=30):
    """The whole workspace (both outputs side by side) as a Capture: in a
    Wayland session through spectacle, or from the root window of the X
    server KWin is nested in; in an X11 one from the X server's root window.
    The PNG is kept at `path` if given."""
    env = _env(env)
    with tempfile.TemporaryDirectory(prefix="ondrala-shot.") as tmp:
        png = path or os.path.join(tmp, "shot.png")
        if os.path.exists(png):
            os.remove(png)
        # The Wayland session has an X display too (Xwayland's), which shows
        # only X clients.
        if env.get("WAYLAND_DISPLAY") and env.get(NESTED_DISPLAY):
            # xwd writes to standard output: convert makes the PNG of it,
            # without the comment naming the dump (a PPM made of the PNG
            # would carry it too).
            argv = ["/bin/sh", "-c", '"$0" -root -silent -display "$1" | "$2" xwd:- -strip "$3"',
                    XWD, env[NESTED_DISPLAY], CONVERT, png]
        elif env.get("WAYLAND_DISPLAY"):
            argv = [SPECTACLE, "-b", "-n", "-f", "-o", png]
            env["QT_QPA_PLATFORM"] = "wayland"
        else:
            argv = [IMPORT, "-window", "root", png]
        result = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, env=env)
        if result.returncode != 0 or not os.path.exists(png):
            raise Failure("%s took no screenshot (%d): %s" % (
                os.path.basename(argv[0]), result.returncode, result.stderr.strip()))
        ppm = subprocess.run([CONVERT, png, "-depth", "8", "ppm:-"], capture_output=True,
                             check=True, timeout=timeout).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    return Capture(int(header.group(1)), int(header.group(2)), ppm[header.end():])


# --- services ---

def notifications_inhibited(env=None):
    """plasmashell's do-not-disturb: held by some program or set by the user."""
    return get_property(*NOTIFICATIONS, "org.freedesktop.Notifications", "Inhibited", env=env)


class BusMonitor:
    """The messages on the session bus that match dbus-monitor's rules, for
    calls that leave no state to read (KWin's screen-saver inhibitions):
    each message a dict with "type", "sender", "destination", "serial",
    "reply_serial", "path", "interface", "member" and "args" (the values,
    scalars only), in order."""

    HEADER = re.compile(r"^(method call|method return|error|signal) (.*)$")
    FIELD = re.compile(r"(\w+)=([^ ;]*)")
    ARG = re.compile(r'^\s+(string|u?int\d+|boolean|double|object path) "?(.*?)"?$')

    def __init__(self, *rules, env=None, timeout=10):
        self.messages = []
        self._lock = threading.Lock()
        self._started = threading.Event()
        self.process = subprocess.Popen([DBUS_MONITOR, "--session"] + list(rules),
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, env=_env(env), start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()
        # The monitor's first line is the bus naming it; from then on it sees
        # every message.
        if not self._started.wait(timeout):
            self.stop()
            raise Failure("dbus-monitor did not start")

    def _read(self):
        for line in self.process.stdout:
            self._started.set()
            header = self.HEADER.match(line)
            with self._lock:
                if header:
                    message = dict(self.FIELD.findall(header.group(2)))
                    message["type"] = header.group(1)
                    message["args"] = []
                    self.messages.append(message)
                elif self.messages:
                    arg = self.ARG.match(line)
                    if arg:
                        kind, value = arg.groups()
                        if kind.startswith(("int", "uint")):
                            value = int(value)
                        elif kind == "boolean":
                            value = value == "true"
                        self.messages[-1]["args"].append(value)

    def calls(self, interface, member):
        with self._lock:
            return [dict(m) for m in self.messages if m["type"] == "method call"
                    and m.get("interface") == interface and m.get("member") == member]

    def reply_to(self, message):
        """The return or error answering a call, or None so far."""
        with self._lock:
            return next((dict(m) for m in self.messages
                         if m["type"] in ("method return", "error")
                         and m.get("reply_serial") == message.get("serial")
                         and m.get("destination") == message.get("sender")), None)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=10)


# --- KWin ---

def kwin_log(env=None):
    """Where KWin's output goes: DIR/log/kwin.log of the PlasmaDesktop."""
    return os.path.join(_env(env)["ONDRALA_VIRTUAL_DESKTOP"], "log", "kwin.log")


def printed_by_kwin(marker, log=None, env=None):
    """The rest of the first line KWin's scripts printed after `marker`, or
    None."""
    with open(log or kwin_log(env), errors="replace") as f:
        for line in f:
            if marker in line:
                return line.split(marker, 1)[1]
    return None


def run_kwin_script(script, env=None, log=None, timeout=10):
    """Loads `script` into KWin, runs it, waits until it has run and unloads
    it again. KWin reports neither errors nor results to the caller: a
    script that has something to say print()s it to KWin's output (`log`)
    or calls back over D-Bus."""
    name = "ondrala-test-" + uuid.uuid4().hex
    done = "ondrala-script-done-%s" % uuid.uuid4().hex
    log = log or kwin_log(env)
    with tempfile.NamedTemporaryFile("w", suffix=".js", prefix="ondrala-kwin.") as f:
        f.write("(function () {\n%s\n})();\nprint(%s);\n" % (script, json.dumps(done)))
        f.flush()
        call(KWIN, "/Scripting", "org.kde.kwin.Scripting.loadScript", f.name, name, env=env)
        try:
            # Started through Scripting, as the program does: KWin numbers
            # scripts by the count loaded, so a script's own object path
            # (/N, /Scripting/ScriptN) may be another script's. Started so,
            # KWin reads and runs the file after answering: it is kept and
            # loaded until the script has run.
            call(KWIN, "/Scripting", "org.kde.kwin.Scripting.start", env=env)
            wait_until("KWin to run a test script", lambda: printed_by_kwin(done, log) is not None,
                       timeout, step=0.05)
        finally:
            call(KWIN, "/Scripting", "org.kde.kwin.Scripting.unloadScript", name, env=env)


WINDOWS_SCRIPT = """
var out = [], cl = %(window_list)s;
for (var i = 0; i < cl.length; i++) {
    var c = cl[i], g = c.frameGeometry;
    out.push({id: c.internalId.toString(), caption: c.caption, resourceClass: c.resourceClass,
              pid: c.pid, wayland: c.windowId === undefined, normal: c.normalWindow,
              desktopWindow: c.desktopWindow, dock: c.dock, minimized: c.minimized,
              active: c.active, keepBelow: c.keepBelow, skipTaskbar: c.skipTaskbar,
              stack: c.stackingOrder, geometry: [g.x, g.y, g.width, g.height]});
}
print("%(marker)s" + JSON.stringify(out));
"""


def kwin_windows(env=None, log=None, timeout=10):
    """KWin's windows, each a dict with "id" (internalId), "caption",
    "resourceClass", "pid", "wayland" (a native Wayland window),
    "normal", "desktopWindow", "dock", "minimized", "active", "keepBelow",
    "skipTaskbar", "stack" (stacking order, higher is above) and "geometry"
    ([x, y, width, height] of the frame). Read from KWin's log, where the
    script prints them: DIR/log/kwin.log of the PlasmaDesktop by default."""
    log = log or kwin_log(env)
    marker = "ondrala-windows-%s " % uuid.uuid4().hex
    version = plasma_version.installed()
    run_kwin_script(WINDOWS_SCRIPT % {"marker": marker, "window_list": version.window_list},
                    env=env, log=log, timeout=timeout)

    def printed():
        return printed_by_kwin(marker, log)
    found = json.loads(wait_until("KWin's window list in " + log, printed, timeout))
    if version.major >= 6:
        # KWin 6 shows scripts no X11 window id (nor anything else that
        # tells X11 windows apart): ask the X server which programs have
        # windows there.
        x11 = x11_client_pids(env)
        for window in found:
            window["wayland"] = window["pid"] not in x11
    return found


def x11_client_pids(env=None):
    """The PIDs (_NET_WM_PID) of the windows the window manager manages on
    the session's X display (Xwayland's in a Wayland session)."""
    env = _env(env)
    listed = run([XPROP, "-root", "_NET_CLIENT_LIST"], env=env) or ""
    pids = set()
    for window in re.findall(r"0x[0-9a-f]+", listed.split("#", 1)[-1]) if "#" in listed else []:
        pid = re.search(r"= (\d+)", run([XPROP, "-id", window, "_NET_WM_PID"], env=env) or "")
        if pid:
            pids.add(int(pid.group(1)))
    return pids


def outputs_left_to_right(env=None):
    """KWin's outputs by name, left to right, as the display settings see
    them (Virtual-0 and Virtual-1, or X11-0 and X11-1 for a KWin nested in
    an X server)."""
    result = subprocess.run([KSCREEN_DOCTOR, "--json"], capture_output=True, text=True,
                            timeout=30, env=dict(_env(env), QT_QPA_PLATFORM="wayland"))
    if result.returncode != 0:
        raise Failure("kscreen-doctor --json failed: %s" % result.stderr[-500:])
    outputs = json.loads(result.stdout)["outputs"]
    return [o["name"] for o in sorted(outputs, key=lambda o: (o["pos"]["x"], o["pos"]["y"]))]


def activate_window(internal_id, env=None):
    """Gives KWin's window `internal_id` the focus, as the user would."""
    version = plasma_version.installed()
    run_kwin_script('var cl = %s; for (var i = 0; i < cl.length; i++)'
                    ' if (cl[i].internalId.toString() === "%s") %s = cl[i];'
                    % (version.window_list, internal_id, version.active_window), env=env)


def screen_saver_active(env=None):
    """Whether KWin's locker has locked the screen."""
    return call("org.freedesktop.ScreenSaver", "/ScreenSaver",
                "org.freedesktop.ScreenSaver.GetActive", env=env)[0]


def wait_for_wallpaper(color, points, env=None, timeout=20):
    """Waits until every point (x, y) of the workspace shows `color` (r, g, b);
    Plasma cross-fades a new wallpaper over a second or two. Returns the
    capture."""
    def shown():
        shot = screenshot(env=env)
        return shot if all(shot.pixel(x, y) == tuple(color) for x, y in points) else None
    return wait_until("the wallpaper colour %r at %r" % (color, points), shown, timeout,
                      step=0.2)

