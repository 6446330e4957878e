#!/usr/bin/python3
"""A stand-in for KWin's scripting service (org.kde.KWin /Scripting) on the
test's own session bus, for the script runner's tests. It runs no JavaScript:
it reads the script file it is given, finds the service and token the script
would answer to, and answers as the script's marker comment says:

  // stand-in: echo         answers {"answer": input} (the embedded data)
  // stand-in: error        answers {"error": "TypeError: boom"}
  // stand-in: silent       never answers
  // stand-in: wrong-token  answers with another token
  // stand-in: forged       the right token, but from another connection
  // stand-in: late         answers after 1.5 s
  // stand-in: once-silent  silent the first time a script of its name runs,
                            then answers {"answer": input}
  // stand-in: refuse       loadScript answers -1

With --kwin6 a loaded script is served at /Scripting/Script<id>, as KWin 6
does, else at /<id>, as KWin 5 does. Loaded scripts are numbered as KWin numbers them (the count of scripts
loaded) and run by Scripting.start(), which runs each loaded script not yet
running; a name already loaded is refused (-1), as KWin does. Every call is
kept; org.ondrala.Test.Calls at /StandIn lists them as lines
("loadScript NAME MODE", "start", "ran NAME", "unloadScript NAME"), and
org.ondrala.Test.Exists tells whether a loaded script's file is still there.
Run with the system's python3 (python3-gi). Prints "ready" once it owns the
name.
"""
import json
import os
import re
import stat
import sys

import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

SCRIPTING_XML = """<node>
<interface name="org.kde.kwin.Scripting">
  <method name="loadScript"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="i" direction="out"/></method>
  <method name="unloadScript"><arg type="s" direction="in"/><arg type="b" direction="out"/></method>
  <method name="start"/>
</interface></node>"""
TEST_XML = """<node><interface name="org.ondrala.Test">
  <method name="Calls"><arg type="as" direction="out"/></method>
  <method name="Exists"><arg type="s" direction="in"/><arg type="b" direction="out"/></method>
</interface></node>"""

ANSWER = re.compile(r'callDBus\(("(?:[^"\\]|\\.)*"), ("(?:[^"\\]|\\.)*"), ("(?:[^"\\]|\\.)*"), '
                    r'"answer", ("(?:[^"\\]|\\.)*"), text\)')
INPUT = re.compile(r"^var input = (.*);$", re.M)
MODE = re.compile(r"// stand-in: ([a-z-]+)")

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
other = Gio.DBusConnection.new_for_address_sync(
    os.environ["DBUS_SESSION_BUS_ADDRESS"],
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)
calls = []
scripts = {}  # name -> [path, text, running]
files = {}  # name -> the file of the last script loaded under it
silenced = set()  # the names of once-silent scripts that kept silent
SCRIPT_PATH = "/Scripting/Script%d" if "--kwin6" in sys.argv[1:] else "/%d"


def answer(connection, service, path, interface, token, payload):
    connection.call(service, path, interface, "answer",
                    GLib.Variant("(ss)", (token, json.dumps(payload))), None,
                    Gio.DBusCallFlags.NONE, 5000, None, None, None)


def run_script(name):
    path, text, _ = scripts[name]
    calls.append("ran " + name)
    mode = MODE.search(text).group(1)
    service, where, interface, token = (json.loads(g) for g in ANSWER.search(text).groups())
    data = json.loads(INPUT.search(text).group(1))
    if mode == "once-silent":
        mode = "echo" if name in silenced else "silent"
        silenced.add(name)
    if mode == "echo":
        answer(bus, service, where, interface, token, {"answer": data})
    elif mode == "error":
        answer(bus, service, where, interface, token, {"error": "TypeError: boom"})
    elif mode == "wrong-token":
        answer(bus, service, where, interface, token + "0", {"answer": "wrong"})
    elif mode == "forged":
        answer(other, service, where, interface, token, {"answer": "forged"})
    elif mode == "late":
        GLib.timeout_add(1500, lambda: answer(bus, service, where, interface, token,
                                              {"answer": "late"}) and False)


def on_scripting(connection, sender, path, interface, method, params, invocation):
    if method == "loadScript":
        file, name = params.unpack()
        with open(file) as f:
            text = f.read()
        mode = stat.S_IMODE(os.stat(file).st_mode)
        calls.append("loadScript %s %o" % (name, mode))
        if MODE.search(text).group(1) == "refuse" or name in scripts:
            return invocation.return_value(GLib.Variant("(i)", (-1,)))
        ident = len(scripts)
        scripts[name] = [file, text, False]
        files[name] = file
        invocation.return_value(GLib.Variant("(i)", (ident,)))
    elif method == "unloadScript":
        (name,) = params.unpack()
        calls.append("unloadScript " + name)
        invocation.return_value(GLib.Variant("(b)", (scripts.pop(name, None) is not None,)))
    elif method == "start":
        calls.append("start")
        invocation.return_value(None)
        for name, script in list(scripts.items()):
            if not script[2]:
                script[2] = True
                run_script(name)


def on_test(connection, sender, path, interface, method, params, invocation):
    if method == "Calls":
        invocation.return_value(GLib.Variant("(as)", (calls,)))
    else:
        (name,) = params.unpack()
        invocation.return_value(GLib.Variant("(b)", (name in files and os.path.exists(files[name]),)))


bus.register_object("/Scripting", Gio.DBusNodeInfo.new_for_xml(SCRIPTING_XML).interfaces[0],
                    on_scripting, None, None)
bus.register_object("/StandIn", Gio.DBusNodeInfo.new_for_xml(TEST_XML).interfaces[0],
                    on_test, None, None)
Gio.bus_own_name_on_connection(bus, "org.kde.KWin", Gio.BusNameOwnerFlags.NONE,
                               lambda *a: print("ready", flush=True), lambda *a: sys.exit(1))
GLib.MainLoop().run()
