#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks what a desktop needs
to list and start Ondrala: the program, its launcher entry and its icon, the
GNOME Shell extension and the bus interface's description. The entry's
actions (Go Live, End Live: the dock's right-click menu, which works without
a tray) are read as GLib reads them for GNOME's dock, and the entry passes
desktop-file-validate where that is installed.

Usage: install_check.py BUILD_DIR
       install_check.py --prefix PREFIX [--gnome-shell VERSION]
The second form checks files already installed under PREFIX (a package's,
in a Debian root: ROOT/usr); with VERSION, the extension installed must be
the variant that GNOME Shell VERSION loads.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

# PyGObject is Debian's, for its own Python.
SYSTEM_PYTHON = "/usr/bin/python3"
ACTIONS = {"GoLive": ("Go Live", "ondrala go-live"), "EndLive": ("End Live", "ondrala end-live")}

# The actions as GNOME Shell's dock gets them, through GLib.
GLIB_ACTIONS = r"""
import json, sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
print(json.dumps(None if info is None else
                 [[a, info.get_action_name(a)] for a in info.list_actions()]))
"""


def groups_of(lines):
    """{group: {key: value}} of a desktop entry's lines, in file order."""
    groups, current = {}, None
    for line in lines:
        if line.startswith("[") and line.endswith("]"):
            current = groups.setdefault(line[1:-1], {})
        elif current is not None and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            current[key] = value
    return groups


def check_actions(entry, groups, failures, bindir):
    listed = [a for a in groups.get("Desktop Entry", {}).get("Actions", "").split(";") if a]
    if listed != list(ACTIONS):
        failures.append("launcher Actions are %r, not %r" % (listed, list(ACTIONS)))
    for action, (name, command) in ACTIONS.items():
        group = groups.get("Desktop Action " + action, {})
        for key, value in (("Name", name), ("Exec", command)):
            if group.get(key) != value:
                failures.append("action %s: %s is %r, not %r" % (action, key, group.get(key),
                                                                  value))
    if os.path.exists(SYSTEM_PYTHON):
        # GLib takes no entry whose program is not on the PATH.
        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
        read = subprocess.run([SYSTEM_PYTHON, "-c", GLIB_ACTIONS, entry], capture_output=True,
                              text=True, env=env)
        if read.returncode != 0:
            failures.append("GLib could not read the entry: %s" % read.stderr.strip())
        else:
            seen = json.loads(read.stdout)
            wanted = [[action, name] for action, (name, _) in ACTIONS.items()]
            if seen != wanted:
                failures.append("GLib reads the actions as %r, not %r" % (seen, wanted))
    validate = shutil.which("desktop-file-validate")
    if validate:
        result = subprocess.run([validate, entry], capture_output=True, text=True)
        if result.returncode != 0:
            failures.append("desktop-file-validate: %s" % result.stdout.strip())


def check_extension_variant(extension, gnome_shell, metadata, failures):
    """GNOME Shell 45 and later load extensions as ES modules and refuse the
    legacy imports; 43 and 44 the reverse. Each loads only an extension whose
    metadata names its major version."""
    if str(gnome_shell) not in metadata.get("shell-version", []):
        failures.append("the extension's metadata lists GNOME Shell %r, not %s"
                        % (metadata.get("shell-version"), gnome_shell))
    try:
        with open(os.path.join(extension, "extension.js")) as f:
            source = f.read()
    except OSError as error:
        failures.append("the extension's code: %s" % error)
        return
    module = "export default class" in source and "imports.gi" not in source
    if module != (gnome_shell >= 45):
        failures.append("GNOME Shell %s loads the %s variant; the %s one is installed"
                        % (gnome_shell, "ES module" if gnome_shell >= 45 else "legacy",
                           "ES module" if module else "legacy"))


def check_bus_interface(prefix, failures):
    """The interface's description where D-Bus tools look for it, naming the
    interface the program serves."""
    path = os.path.join(prefix, "share", "dbus-1", "interfaces", "org.ondrala.Ondrala1.xml")
    try:
        names = [i.get("name") for i in ElementTree.parse(path).getroot().iter("interface")]
        if names != ["org.ondrala.Ondrala1"]:
            failures.append("the bus interface file describes %r" % names)
    except (OSError, ElementTree.ParseError) as error:
        failures.append("bus interface file: %s" % error)


def check_installed(prefix, gnome_shell):
    """What is wrong with the files installed under prefix."""
    program = os.path.join(prefix, "bin", "ondrala")
    entry = os.path.join(prefix, "share", "applications", "ondrala.desktop")
    icon = os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", "ondrala.svg")
    failures = []
    if not os.access(program, os.X_OK):
        failures.append("bin/ondrala is missing or not executable")
    try:
        with open(entry) as f:
            lines = f.read().splitlines()
        groups = groups_of(lines)
        keys = groups.get("Desktop Entry", {})
        if lines[0] != "[Desktop Entry]":
            failures.append("the launcher entry lacks its group header")
        check_actions(entry, groups, failures, os.path.dirname(program))
        for key, value in (("Type", "Application"), ("Exec", "ondrala"), ("Icon", "ondrala"),
                           ("Name", "Ondrala")):
            if keys.get(key) != value:
                failures.append("launcher %s is %r, not %r" % (key, keys.get(key), value))
    except OSError as error:
        failures.append("launcher entry: %s" % error)
    # The GNOME Shell extension, where GNOME looks for system-wide ones:
    # its folder named by its uuid, the metadata saying the same.
    extension = os.path.join(prefix, "share", "gnome-shell", "extensions",
                             "windows@ondrala.org")
    try:
        with open(os.path.join(extension, "metadata.json")) as f:
            metadata = json.load(f)
        if metadata.get("uuid") != "windows@ondrala.org":
            failures.append("the extension's metadata names %r" % metadata.get("uuid"))
        if not metadata.get("shell-version"):
            failures.append("the extension's metadata lists no GNOME Shell version")
        if not os.path.isfile(os.path.join(extension, "extension.js")):
            failures.append("the extension has no extension.js")
        elif gnome_shell is not None:
            check_extension_variant(extension, gnome_shell, metadata, failures)
    except (OSError, ValueError) as error:
        failures.append("GNOME Shell extension: %s" % error)
    try:
        root = ElementTree.parse(icon).getroot()
        if not root.tag.endswith("svg"):
            failures.append("the icon is not an SVG document")
    except (OSError, ElementTree.ParseError) as error:
        failures.append("icon: %s" % error)
    check_bus_interface(prefix, failures)
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?")
    parser.add_argument("--prefix")
    parser.add_argument("--gnome-shell", type=int)
    args = parser.parse_args()
    if (args.build is None) == (args.prefix is None):
        parser.error("either BUILD_DIR or --prefix")
    if args.prefix:
        failures = check_installed(args.prefix, args.gnome_shell)
    else:
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", args.build, "--prefix", prefix], check=True,
                           stdout=subprocess.DEVNULL)
            failures = check_installed(prefix, args.gnome_shell)
    for failure in failures:
        print("FAIL " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
