#!/usr/bin/env python3
"""Ondrala's GNOME Shell extension (windows@ondrala.org) and the two
extensions a GNOME user has for the tray and the desktop icons, checked from
outside against a real headless GNOME Shell (43 or 48) on Wayland.

Usage: gnome_extension_e2e.py SCENARIO [DIR]
Run `windows` and `desktop` inside `python3 -m ondrala_testing.gnome_desktop
run` (with tests/pylib on PYTHONPATH).
Scenarios:
  windows   org.ondrala.ShellWindows1 with a native Wayland window (GTK 3)
            and an Xwayland xterm: the list (pids, x11, type, focus,
            stacking), Minimize, Unminimize and Activate seen in the list and
            on screen, false for an unknown id and for a window that cannot
            be minimised, the XDisplay and Version properties
  desktop   the desktop icons drawn for the files in ~/Desktop and gone once
            the extension is disabled through org.gnome.Shell.Extensions
            (and back once enabled), and the AppIndicator extension's tray
            host on the bus
  modules DIR
            the ES module variant built for GNOME Shell 45 and later (DIR
            holds it), loaded by gjs with a stand-in for the shell's `global`
            and a private session bus: it exports the interface, answers
            List and Minimize, and gives the name back when disabled (no
            desktop needed)
"""
import glob
import json
import os
import subprocess
import sys
import tempfile

from ondrala_testing import bus, check, wait_until
from ondrala_testing.gnome_desktop import (APPINDICATOR, DESKTOP_ICONS, OUTPUT_HEIGHT,
                                           OUTPUT_WIDTH, WATCHER, WINDOWS, WINDOWS_INTERFACE,
                                           screenshot)
from ondrala_testing.program import scenario_main
from ondrala_testing.tools import GSETTINGS, run

# PyGObject is Debian's, for its own Python.
SYSTEM_PYTHON = "/usr/bin/python3"
XTERM = "/usr/bin/xterm"
GJS = "/usr/bin/gjs"
DBUS_RUN_SESSION = "/usr/bin/dbus-run-session"
EXTENSIONS = ("org.gnome.Shell.Extensions", "/org/gnome/Shell/Extensions")
EXTENSIONS_INTERFACE = "org.gnome.Shell.Extensions"
UNKNOWN_ID = 4242
NORMAL = 0  # Meta.WindowType.NORMAL

# Colours found nowhere else on the screen, to tell each window on it.
MAGENTA = (255, 0, 255)
GREEN = (0, 255, 0)
BACKGROUND = (2, 60, 136)  # the desktop scenario's plain background, #023c88

GTK_WINDOW = r"""
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk
# The app id the window gets on Wayland, which the shell gives as its class.
GLib.set_prgname("ondrala-native")
css = Gtk.CssProvider()
css.load_from_data(b"window, window * { background-color: #ff00ff; }")
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css,
                                         Gtk.STYLE_PROVIDER_PRIORITY_USER)
window = Gtk.Window(title="native")
window.connect("destroy", Gtk.main_quit)
# Maximised, it covers the first monitor below the top bar, whatever the
# placement, so the xterm on it is wholly above or wholly below it.
window.maximize()
window.show_all()
Gtk.main()
"""

# A small splash screen through Xwayland (X11 carries the window type, which
# mutter lets no one minimise), grey, in the bottom right corner, away from
# the other windows and the points the screen is read at.
SPLASH_WINDOW = r"""
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
window = Gtk.Window(title="splash")
window.set_type_hint(Gdk.WindowTypeHint.SPLASHSCREEN)
window.set_default_size(24, 24)
window.move(1880, 1040)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


class Process:
    def __init__(self, argv, env=None):
        self.name = os.path.basename(argv[0])
        self.process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.pid = self.process.pid

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# --- the extension's interface ---

def call(method, *args):
    return bus.call(*WINDOWS, WINDOWS_INTERFACE + "." + method, *args)[0]


def listed():
    return json.loads(call("List"))


def entry(windows, pid):
    found = [w for w in windows if w["pid"] == pid]
    check(len(found) == 1, "one window of pid %d in the list: %r" % (pid, windows))
    return found[0]


def by_id(windows, id):
    found = [w for w in windows if w["id"] == id]
    check(len(found) == 1, "one window %d in the list: %r" % (id, windows))
    return found[0]


def focused(pid):
    """The list once the window of `pid` has the focus."""
    windows = listed()
    return windows if entry(windows, pid)["focused"] else None


def window_of(process):
    """The listed window of a process once it is mapped."""
    return wait_until("a window of %s (pid %d) in the list" % (process.name, process.pid),
                      lambda: next((w for w in listed() if w["pid"] == process.pid), None),
                      timeout=30)


# --- the screen ---

def samples(color, box=(0, 0, 2 * OUTPUT_WIDTH, OUTPUT_HEIGHT), step=8):
    """How many points of a grid over `box` of a fresh screenshot show
    `color`."""
    shot = screenshot()
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1, step) for x in range(x0, x1, step)
               if shot.pixel(x, y) == color)


def wait_for_screen(what, predicate, timeout=20):
    return wait_until(what, predicate, timeout=timeout, step=0.2)


def visible(color):
    return samples(color) > 20


# --- scenarios ---

def scenario_windows(started):
    check(bus.connection_pid(WINDOWS[0]) == shell_pid(),
          "gnome-shell itself serves %s" % WINDOWS[0])
    check(bus.get_property(*WINDOWS, WINDOWS_INTERFACE, "Version") == 1, "interface version 1")
    check(bus.get_property(*WINDOWS, WINDOWS_INTERFACE, "XDisplay") == os.environ["DISPLAY"],
          "XDisplay names the session's Xwayland display %s" % os.environ["DISPLAY"])

    native = Process([SYSTEM_PYTHON, "-c", GTK_WINDOW], dict(os.environ, GDK_BACKEND="wayland"))
    started.append(native)
    window_of(native)
    wait_for_screen("the native window on screen", lambda: visible(MAGENTA))
    # Inside the maximised native window on the first monitor.
    xterm = Process([XTERM, "-geometry", "60x15+200+250", "-bg", "#00ff00", "-fg", "#00ff00",
                     "-cr", "#00ff00", "-e", "/bin/sleep", "600"])
    started.append(xterm)
    window_of(xterm)
    wait_for_screen("the xterm on screen", lambda: visible(GREEN))

    windows = listed()
    gtk, xt = entry(windows, native.pid), entry(windows, xterm.pid)
    for window, x11 in ((gtk, False), (xt, True)):
        for key, value in (("x11", x11), ("type", NORMAL), ("minimized", False),
                           ("skip_taskbar", False), ("can_minimize", True)):
            check(window[key] == value, "%s is %r: %r" % (key, value, window))
        check("title" not in window, "no titles in the list: %r" % window)
    check(xt["wm_class"] == "XTerm" and gtk["wm_class"] == "ondrala-native",
          "each window's class: %r" % windows)
    check(len({w["id"] for w in windows}) == len(windows), "ids are unique: %r" % windows)
    check(sorted(w["stacking"] for w in windows) == list(range(len(windows))),
          "stacking places every window once: %r" % windows)
    # The newest window is on top and has the focus.
    check(xt["focused"] and not gtk["focused"], "the xterm has the focus: %r" % windows)
    check(xt["stacking"] > gtk["stacking"], "the xterm is above the native window: %r"
          % windows)

    for mover in ("Minimize", "Unminimize", "Activate"):
        check(call(mover, UNKNOWN_ID) is False, "%s of an unknown id is false" % mover)
    fixed = [w for w in windows if not w["can_minimize"]]
    splash = None
    if not fixed:
        # GNOME Shell 43 lists an X11 window of its own, which cannot be
        # minimised; 48 lists none: a splash screen cannot be either.
        splash = Process([SYSTEM_PYTHON, "-c", SPLASH_WINDOW], dict(os.environ, GDK_BACKEND="x11"))
        started.append(splash)
        window_of(splash)
        fixed = [w for w in listed() if not w["can_minimize"]]
    check(fixed, "a window that cannot be minimised is listed (the shell's own X11 window or a"
          " splash screen): %r" % listed())
    for window in fixed:
        check(call("Minimize", window["id"]) is False and call("Unminimize", window["id"]) is False,
              "a window that cannot be minimised: false: %r" % window)
        check(not by_id(listed(), window["id"])["minimized"], "and it stays: %r" % window)
    if splash:
        splash.stop()
        wait_until("the splash screen gone from the list",
                   lambda: all(w["pid"] != splash.pid for w in listed()))

    # Minimise each: gone from the list's view and from the screen.
    for window, color in ((xt, GREEN), (gtk, MAGENTA)):
        check(call("Minimize", window["id"]) is True, "Minimize(%d) is true" % window["id"])
        check(entry(listed(), window["pid"])["minimized"], "listed as minimised: %r" % window)
        wait_for_screen("%s gone from the screen" % window["wm_class"], lambda: not visible(color))
    check(not visible(GREEN) and not visible(MAGENTA), "both windows hidden")

    # Unminimise each: back on screen, the other still hidden.
    check(call("Unminimize", xt["id"]) is True, "Unminimize of the xterm is true")
    check(not entry(listed(), xterm.pid)["minimized"], "the xterm is not minimised")
    check(entry(listed(), native.pid)["minimized"], "the native window still is")
    wait_for_screen("the xterm back on screen", lambda: visible(GREEN))
    check(not visible(MAGENTA), "the native window still hidden")
    check(call("Unminimize", gtk["id"]) is True, "Unminimize of the native window is true")
    check(not entry(listed(), native.pid)["minimized"], "the native window is not minimised")
    wait_for_screen("the native window back on screen", lambda: visible(MAGENTA))
    # Unminimising does not say where in the stack a window comes back; the
    # list says it as the screen shows it.
    windows = listed()
    xterm_on_top = entry(windows, xterm.pid)["stacking"] > entry(windows, native.pid)["stacking"]
    check(visible(GREEN) == xterm_on_top, "the stacking in the list (xterm on top: %s) is what "
          "the screen shows: %r" % (xterm_on_top, windows))

    # Activate: focus and the top of the stack, seen in the list and on
    # screen (the xterm lies wholly inside the native window).
    for window, other, xterm_shown in ((gtk, xt, False), (xt, gtk, True), (gtk, xt, False)):
        check(call("Activate", window["id"]) is True, "Activate(%d) is true" % window["id"])
        now = wait_until("%s focused" % window["wm_class"], lambda: focused(window["pid"]))
        mine, theirs = entry(now, window["pid"]), entry(now, other["pid"])
        check(not theirs["focused"], "one focused window: %r" % now)
        check(mine["stacking"] > theirs["stacking"], "the activated window is on top: %r" % now)
        wait_for_screen("the xterm %s" % ("shown" if xterm_shown else "covered"),
                        lambda: visible(GREEN) == xterm_shown)
        check(visible(MAGENTA), "the native window shown")

    # Activating a minimised window brings it back first.
    check(call("Minimize", xt["id"]) is True, "the xterm minimised again")
    wait_for_screen("the xterm gone again", lambda: not visible(GREEN))
    check(call("Activate", xt["id"]) is True, "Activate of the minimised xterm is true")
    now = entry(listed(), xterm.pid)
    check(not now["minimized"] and now["focused"], "the xterm back and focused: %r" % now)
    wait_for_screen("the xterm on top again", lambda: visible(GREEN))

    # A window that is gone is an unknown id.
    xterm.stop()
    wait_until("the xterm's window gone from the list",
               lambda: all(w["pid"] != xterm.pid for w in listed()))
    for mover in ("Minimize", "Unminimize", "Activate"):
        check(call(mover, xt["id"]) is False, "%s of a closed window's id is false" % mover)


def shell_pid():
    return bus.connection_pid("org.gnome.Shell")


def icon_samples():
    """Points of the icon column on the first monitor (below the top bar)
    that are not the plain background."""
    shot = screenshot()
    return sum(1 for y in range(40, 700, 4) for x in range(0, 160, 4)
               if shot.pixel(x, y) != BACKGROUND)


def extension_lists():
    return [run([GSETTINGS, "get", "org.gnome.shell", key], check=True)
            for key in ("enabled-extensions", "disabled-extensions")]


def scenario_desktop(started):
    # The tray host of the AppIndicator extension, inside the shell.
    check(bus.connection_pid(WATCHER[0]) == shell_pid(),
          "gnome-shell's AppIndicator extension owns %s" % WATCHER[0])
    check(bus.get_property(*WATCHER, WATCHER[0], "IsStatusNotifierHostRegistered") is True,
          "a status notifier host is registered")
    state = lambda uuid: bus.call(*EXTENSIONS, EXTENSIONS_INTERFACE + ".GetExtensionInfo",
                                  uuid)[0].get("state")
    check(state(APPINDICATOR) == 1 and state(DESKTOP_ICONS) == 1,
          "both extensions enabled (state 1): %r" % [state(APPINDICATOR), state(DESKTOP_ICONS)])

    # The icons of ~/Desktop on a plain background (whether GNOME's default
    # picture loads depends on the image loaders installed): notes.txt (and
    # Home); a new file adds one.
    for key, value in (("picture-options", "none"), ("primary-color", "#023c88")):
        run([GSETTINGS, "set", "org.gnome.desktop.background", key, value], check=True)
    first = wait_for_screen("the desktop icons drawn", icon_samples, timeout=30)
    with open(os.path.join(os.environ["HOME"], "Desktop", "stream-plan.txt"), "w") as f:
        f.write("Another file on the desktop.\n")
    more = wait_for_screen("an icon for the new file",
                           lambda: (lambda n: n if n > first * 1.2 else 0)(icon_samples()),
                           timeout=30)
    before = extension_lists()

    check(bus.call(*EXTENSIONS, EXTENSIONS_INTERFACE + ".DisableExtension",
                   DESKTOP_ICONS)[0] is True, "DisableExtension(%s) is true" % DESKTOP_ICONS)
    wait_for_screen("every desktop icon gone", lambda: icon_samples() == 0, timeout=30)
    enabled, disabled = extension_lists()
    check(DESKTOP_ICONS not in enabled and DESKTOP_ICONS in disabled,
          "disabling is kept in the settings: %r %r" % (enabled, disabled))

    check(bus.call(*EXTENSIONS, EXTENSIONS_INTERFACE + ".EnableExtension",
                   DESKTOP_ICONS)[0] is True, "EnableExtension(%s) is true" % DESKTOP_ICONS)
    wait_for_screen("the icons back", lambda: icon_samples() >= more * 0.9, timeout=30)
    after = extension_lists()
    check(DESKTOP_ICONS in after[0] and DESKTOP_ICONS not in after[1],
          "enabled again in the settings: %r (was %r)" % (after, before))


MODULE_CHECK = r"""
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import System from 'system';
import { Extension } from './shell-extension-stand-in.js';
import ShellWindowsExtension from './extension.js';

// One window, as the shell's `global` would give it.
const window = {
    minimized: false,
    get_id: () => 7, get_pid: () => 1234, get_wm_class: () => 'Stand-in',
    get_window_type: () => Meta.WindowType.NORMAL,
    get_client_type: () => Meta.WindowClientType.WAYLAND,
    is_skip_taskbar: () => false, can_minimize: () => true,
    minimize() { this.minimized = true; }, unminimize() { this.minimized = false; },
};
globalThis.global = {
    get_window_actors: () => [{ get_meta_window: () => window }],
    display: { focus_window: window, sort_windows_by_stacking: windows => windows },
    get_current_time: () => 0,
};
GLib.timeout_add_seconds(GLib.PRIORITY_DEFAULT, 30, () => {
    printerr('no answer within 30 s');
    System.exit(1);
});

// A second connection calls it, as Ondrala would, while this one serves.
const caller = Gio.DBusConnection.new_for_address_sync(
    GLib.getenv('DBUS_SESSION_BUS_ADDRESS'),
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    null, null);

function call(name, path, iface, method, args) {
    return new Promise((resolve, reject) => caller.call(name, path, iface, method, args, null,
        Gio.DBusCallFlags.NONE, 5000, null, (c, res) => {
            try {
                resolve(c.call_finish(res).recursiveUnpack());
            } catch (e) {
                reject(e);
            }
        }));
}
const windows = (method, args) => call('org.ondrala.ShellWindows', '/org/ondrala/ShellWindows',
    'org.ondrala.ShellWindows1', method, args).then(reply => reply[0]);
const owned = () => call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
    'NameHasOwner', new GLib.Variant('(s)', ['org.ondrala.ShellWindows'])).then(reply => reply[0]);
const pause = () => new Promise(resolve => GLib.timeout_add(GLib.PRIORITY_DEFAULT, 50, () => {
    resolve();
    return GLib.SOURCE_REMOVE;
}));
async function ownedWhen(wanted) {
    for (let i = 0; i < 100 && await owned() !== wanted; i++)
        await pause();
    return owned();
}

const results = {};
try {
    results.extendsShellClass = Object.getPrototypeOf(ShellWindowsExtension) === Extension;
    const extension = new ShellWindowsExtension({ uuid: 'windows@ondrala.org' });
    extension.enable();
    results.owned = await ownedWhen(true);
    results.list = JSON.parse(await windows('List', null));
    results.minimize = await windows('Minimize', new GLib.Variant('(t)', [7]));
    results.minimized = window.minimized;
    results.unknown = await windows('Activate', new GLib.Variant('(t)', [8]));
    results.version = (await call('org.ondrala.ShellWindows', '/org/ondrala/ShellWindows',
        'org.freedesktop.DBus.Properties', 'Get',
        new GLib.Variant('(ss)', ['org.ondrala.ShellWindows1', 'Version'])))[0];
    extension.disable();
    results.ownedAfterDisable = await ownedWhen(false);
} catch (e) {
    printerr(`${e}\n${e.stack}`);
    System.exit(1);
}
print(JSON.stringify(results));
"""


def scenario_modules(directory):
    source = os.path.join(directory, "extension.js")
    check(os.path.exists(source), "no ES module variant in %s" % directory)
    with open(os.path.join(directory, "metadata.json")) as f:
        versions = json.load(f)["shell-version"]
    check(versions and all(int(v) >= 45 for v in versions),
          "the variant is for GNOME Shell 45 and later: %r" % versions)
    typelibs = glob.glob("/usr/lib/*/mutter-*/Meta-*.typelib")
    check(typelibs, "mutter's typelibs (gi://Meta) are not installed")
    with tempfile.TemporaryDirectory(prefix="ondrala-modules.") as tmp:
        with open(source) as f:
            text = f.read()
        shell_module = "resource:///org/gnome/shell/extensions/extension.js"
        check(text.count(shell_module) == 1, "the variant imports the shell's Extension class")
        with open(os.path.join(tmp, "extension.js"), "w") as f:
            f.write(text.replace(shell_module, "./shell-extension-stand-in.js"))
        with open(os.path.join(tmp, "shell-extension-stand-in.js"), "w") as f:
            f.write("export class Extension {\n"
                    "    constructor(metadata) { this.metadata = metadata; }\n}\n")
        with open(os.path.join(tmp, "check.js"), "w") as f:
            f.write(MODULE_CHECK)
        # The local file system only: no GVfs daemon started on the private bus.
        env = dict(os.environ, GI_TYPELIB_PATH=os.path.dirname(typelibs[0]), GIO_USE_VFS="local")
        result = subprocess.run([DBUS_RUN_SESSION, "--", GJS, "-m", os.path.join(tmp, "check.js")],
                                capture_output=True, text=True, timeout=60, env=env, cwd=tmp)
    check(result.returncode == 0, "gjs could not load and run the variant (%d): %s"
          % (result.returncode, result.stderr.strip()))
    results = json.loads(result.stdout.strip().splitlines()[-1])
    expected_window = {"id": 7, "pid": 1234, "wm_class": "Stand-in", "type": NORMAL,
                       "x11": False, "minimized": False, "focused": True,
                       "skip_taskbar": False, "can_minimize": True, "stacking": 0}
    for key, value in (("extendsShellClass", True), ("owned", True), ("list", [expected_window]),
                       ("minimize", True),
                       ("minimized", True), ("unknown", False), ("version", 1),
                       ("ownedAfterDisable", False)):
        check(results.get(key) == value, "%s: %r, not %r" % (key, results.get(key), value))


SCENARIOS = {"windows": scenario_windows, "desktop": scenario_desktop}


def main():
    # Only `modules` takes a folder, and it needs one.
    if (sys.argv[1:2] == ["modules"]) != (len(sys.argv) == 3):
        print(__doc__, file=sys.stderr)
        return 2
    scenarios = dict(SCENARIOS, modules=lambda started, folder: scenario_modules(folder))
    return scenario_main(__doc__, scenarios, sys.argv, program=False, extra=1,
                         stand_in_obs=False)


if __name__ == "__main__":
    sys.exit(main())
