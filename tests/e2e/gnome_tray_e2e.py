#!/usr/bin/env python3
"""The real ondrala program in a real headless GNOME Shell (43 or 48) on Wayland, as
a Qt wayland client: its item in the top bar through the AppIndicator
extension, and what a user without that extension gets.

Usage: gnome_tray_e2e.py PROGRAM SCENARIO
Run inside `python3 -m ondrala_testing.gnome_desktop run` (with tests/pylib
on PYTHONPATH).
Scenarios:
  tray     the AppIndicator extension on: the item registered with the
           extension's watcher by the program's own connection, its menu
           read and clicked over DBusMenu as the top bar does (Go Live, End
           Live), and no word about a missing tray
  no-tray  the extension switched off (DisableExtension) before the program
           starts: within the program's patience it says on standard error
           that the extension is installed but off and how to go live
           meanwhile, and shows a window saying the same; the command line
           and the desktop entry's actions, run as GNOME runs them
           (Gio.DesktopAppInfo.launch_action), go live and end live; the
           window's Turn On, pressed through the accessibility bus as a
           screen reader would, switches the extension on
           (EnableExtension), the item appears showing the session begun
           without it as live, the window closes by itself, and the menu
           ends live
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time

from ondrala_testing import Failure, bus, check, tray, wait_until
from ondrala_testing.gnome_desktop import APPINDICATOR, WATCHER, WINDOWS, WINDOWS_INTERFACE
from ondrala_testing.program import (LIVE_LABEL, OFF_LABEL, Ondrala, print_outputs,
                                     scenario_main, state_file, write_preferences)

EXTENSIONS = ("org.gnome.Shell.Extensions", "/org/gnome/Shell/Extensions")
EXTENSIONS_INTERFACE = "org.gnome.Shell.Extensions"
REMOTE = ("org.ondrala.Ondrala", "/org/ondrala/Ondrala")
# PyGObject is Debian's, for its own Python.
SYSTEM_PYTHON = "/usr/bin/python3"
# The program waits this long for a tray host before it says there is none.
PATIENCE = 5
# What the program says without the extension, on standard error and in
# its window.
HEADLINE = "Ondrala is running, but GNOME Shell shows no status items."
SWITCHED_OFF = ("GNOME shows them with its AppIndicator extension (%s), which is installed but "
                "switched off." % APPINDICATOR)
MEANWHILE = ("Meanwhile, \"Go Live\" and \"End Live\" work from the right-click menu of Ondrala "
             "in the dock or the app grid, and in a terminal as `ondrala go-live` and "
             "`ondrala end-live`.")

# The desktop entry's action, launched as GNOME Shell's dock launches it.
LAUNCH_ACTION = r"""
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
entry, action = sys.argv[1:]
info = Gio.DesktopAppInfo.new_from_filename(entry)
if info is None:
    sys.exit("GLib does not take %s" % entry)
if action not in info.list_actions():
    sys.exit("no action %s in %r" % (action, info.list_actions()))
info.launch_action(action, None)
"""


# The program's windows as the accessibility bus gives them (Qt's AT-SPI
# bridge, on for the program): every label and button as [role, name] (role
# "label" or "push button"), and the button named by the second argument, if
# any, pressed.
ACCESSIBLE = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
pid, press = int(sys.argv[1]), sys.argv[2]
found, pressed = [], False

# By the role itself: its name for a push button is "button" in
# at-spi2-core 2.56 (Debian 13), "push button" before.
ROLES = {Atspi.Role.LABEL: "label", Atspi.Role.PUSH_BUTTON: "push button"}

def walk(node):
    global pressed
    role, name = ROLES.get(node.get_role()), node.get_name()
    if role:
        found.append([role, name])
    if role == "push button" and name == press:
        pressed = Atspi.Action.do_action(node, 0)
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child)

desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and app.get_process_id() == pid:
        walk(app)
print(json.dumps({"widgets": found, "pressed": pressed}))
"""


def accessible(pid, press=""):
    result = subprocess.run([SYSTEM_PYTHON, "-c", ACCESSIBLE, str(pid), press],
                            capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, "the accessibility bus: %s" % result.stderr.strip())
    return json.loads(result.stdout)


def cli(program, *arguments):
    result = subprocess.run([program] + list(arguments), capture_output=True, text=True,
                            timeout=90, stdin=subprocess.DEVNULL)
    print("$ ondrala %s -> %d\n%s%s" % (" ".join(arguments), result.returncode, result.stdout,
                                         result.stderr), end="")
    return result


def live_by_status(program):
    result = cli(program, "status", "--json")
    check(result.returncode == 0, "status --json exited with %d" % result.returncode)
    return json.loads(result.stdout)["live"]


def program_windows(pid):
    """The program's own windows on screen, as the shell lists them."""
    listed = json.loads(bus.call(*WINDOWS, WINDOWS_INTERFACE + ".List")[0])
    return [w for w in listed if w["pid"] == pid and not w["minimized"]]


def extension_state(uuid):
    return bus.call(*EXTENSIONS, EXTENSIONS_INTERFACE + ".GetExtensionInfo", uuid)[0].get("state")


def desktop_entry(program, folder):
    """The installed entry, with Exec naming the built program as its path."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform",
                          "linux", "shell", "data", "ondrala.desktop")
    with open(source) as f:
        text = f.read()
    check(text.count("Exec=ondrala") == 3, "the entry starts ondrala, with two actions: %s" % text)
    path = os.path.join(folder, "ondrala.desktop")
    with open(path, "w") as f:
        f.write(text.replace("Exec=ondrala", "Exec=" + program))
    return path


def launch_action(entry, action):
    result = subprocess.run([SYSTEM_PYTHON, "-c", LAUNCH_ACTION, entry, action],
                            capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, "launching the action %s failed: %s" % (action,
                                                                          result.stderr.strip()))


def scenario_tray(program, started):
    check(bus.connection_pid(WATCHER[0]) == bus.connection_pid("org.gnome.Shell"),
          "gnome-shell's AppIndicator extension keeps the item list")
    ondrala = Ondrala(program, extra_env={"QT_QPA_PLATFORM": "wayland"}).start()
    started.append(ondrala)
    # The extension lists an item as "service@path".
    entries = [e for e in tray.registered_items() if re.split("[@/]", e, 1)[0] == ondrala.service]
    check(len(entries) == 1, "one item of ondrala's in the watcher: %r" % tray.registered_items())
    check(bus.connection_pid(ondrala.service) == ondrala.pid, "the item is the program's own")
    labels = ondrala.labels()
    check(OFF_LABEL in labels and LIVE_LABEL not in labels, "the menu offers Go Live: %r" % labels)

    ondrala.go_live()
    check(os.path.exists(state_file()), "live by its state file")
    check(live_by_status(program) is True, "status says live")
    ondrala.end_live()
    check(OFF_LABEL in ondrala.labels(), "the menu offers Go Live again")
    check(live_by_status(program) is False, "status says off")
    check(HEADLINE not in ondrala.output(), "no word about a missing tray: %s" % ondrala.output())
    check(program_windows(ondrala.pid) == [], "no window of the program's on screen")


def scenario_no_tray(program, started):
    check(bus.call(*EXTENSIONS, EXTENSIONS_INTERFACE + ".DisableExtension",
                   APPINDICATOR)[0] is True, "DisableExtension(%s) is true" % APPINDICATOR)
    wait_until("the AppIndicator extension's watcher gone", lambda: not tray.watcher_present())
    check(extension_state(APPINDICATOR) == 2, "the extension is installed and off (state 2)")

    began = time.monotonic()
    ondrala = Ondrala(program, extra_env={"QT_QPA_PLATFORM": "wayland",
                                          "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}).start(find=False)
    started.append(ondrala)
    # Served at once, long before the program gives up waiting for a host.
    wait_until("the program serving on the bus", lambda: served_live() is False, timeout=30)
    served = time.monotonic() - began
    said = wait_until("the offer on standard error",
                      lambda: ondrala.running() and HEADLINE in ondrala.output(), timeout=60)
    told = time.monotonic() - began
    check(said, "the program exited: %s" % ondrala.output())
    output = ondrala.output()
    for words in (SWITCHED_OFF, "Turn it on", MEANWHILE):
        check(words in output, "standard error says %r: %s" % (words, output))
    check(output.count(HEADLINE) == 1, "said once: %s" % output)
    window = wait_until("a window of the program's on screen",
                        lambda: program_windows(ondrala.pid), timeout=30)
    check(len(window) == 1, "one window: %r" % window)
    print("served after %.2f s, told after %.2f s (patience %d s)" % (served, told, PATIENCE))
    check(told >= PATIENCE, "told only after the patience: %.2f s" % told)
    widgets = wait_until("the window's words on the accessibility bus",
                         lambda: accessible(ondrala.pid)["widgets"], timeout=30)
    labels = [name for role, name in widgets if role == "label"]
    buttons = [name for role, name in widgets if role == "push button"]
    check(labels[:1] == [HEADLINE] and labels[2:] == [MEANWHILE] and len(labels) == 3
          and labels[1].startswith(SWITCHED_OFF), "the window says it: %r" % labels)
    check(" ".join(labels) in output, "in the same words as on standard error: %r" % labels)
    check(sorted(buttons) == ["Close", "Turn On"], "it offers to turn it on: %r" % buttons)

    # The command line and the dock's actions, with no item.
    check(cli(program, "go-live").returncode == 0, "ondrala go-live succeeds")
    check(live_by_status(program) is True, "status says live after go-live")
    with tempfile.TemporaryDirectory(prefix="ondrala-entry.") as folder:
        entry = desktop_entry(program, folder)
        launch_action(entry, "EndLive")
        wait_until("ended by the dock's End Live", lambda: live_by_status(program) is False,
                   timeout=60)
        launch_action(entry, "GoLive")
        wait_until("live by the dock's Go Live", lambda: live_by_status(program) is True,
                   timeout=60)
    check(tray.registered_items() == [], "still no item anywhere")
    check(ondrala.running(), "the program runs on")

    # Turn On: the extension switched on, the item comes showing the session
    # as live, and the window goes.
    check(accessible(ondrala.pid, "Turn On")["pressed"] is True, "Turn On pressed")
    ondrala.find_item(timeout=30)
    check(extension_state(APPINDICATOR) == 1, "the extension is on (state 1)")
    wait_until("the item's menu", ondrala.menu.labels, timeout=30)
    check(ondrala.is_live_in_menu(), "the item shows the session as live: %r" % ondrala.labels())
    wait_until("the window closed by itself", lambda: not program_windows(ondrala.pid),
               timeout=30)
    ondrala.end_live()
    check(live_by_status(program) is False, "ended from the item's menu")
    check(ondrala.output().count(HEADLINE) == 1, "said once: %s" % ondrala.output())


def served_live():
    """The running program's Live property, None while it serves nothing."""
    try:
        return bus.get_property(*REMOTE, REMOTE[0] + "1", "Live")
    except Failure:
        return None


SCENARIOS = {"tray": scenario_tray, "no-tray": scenario_no_tray}


def main():
    # The item and its words, not what going live does to the desktop.
    write_preferences(hideApps=False, hideIcons=False)
    return scenario_main(__doc__, SCENARIOS, sys.argv, on_failure=print_outputs)


if __name__ == "__main__":
    sys.exit(main())
