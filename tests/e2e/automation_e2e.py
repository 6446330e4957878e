#!/usr/bin/env python3
"""The command line and the bus interface of the real ondrala program on a
virtual XFCE desktop with two monitors (DUMMY0 and DUMMY1): `ondrala VERB`
against the running program and without it, judged by the program's menu,
its properties and signals on the bus, every xfconf value of the desktop's
channel and the state files.

Usage: automation_e2e.py PROGRAM SCENARIO [INTERFACE_XML]
Run inside `python3 -m ondrala_testing.virtual_desktop run --monitors 2` (with
tests/pylib on PYTHONPATH).
Scenarios:
  verbs                 go-live, status, toggle and end-live against the
                        running program; PropertiesChanged on the bus
  interface             the interface XML (INTERFACE_XML, as installed) is
                        what the running program introspects as
  end-live-after-crash  SIGKILL while live; `status` and `end-live` without
                        the program: a frozen settings service fails it (1,
                        nothing forgotten), then every setting comes back
                        from the journal
  exit-codes            not running (3), wrong usage (64), no session (2,
                        with `status` answering from the files), a Go Live
                        that fails (1)
"""
import datetime
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from ondrala_testing import bus, check, processes, wait_until, xfconf
from ondrala_testing import xfce_user
from ondrala_testing.program import Ondrala, restore_journal, scenario_main, state_file
from ondrala_testing.xfce_user import backdrop, set_users_desktop, shown
from ondrala_testing.tools import GDBUS, run

NAME = "org.ondrala.Ondrala"
PATH = "/org/ondrala/Ondrala"
INTERFACE = "org.ondrala.Ondrala1"
SCREENS = ["DUMMY0", "DUMMY1"]
USAGE_HINT = "Try 'ondrala --help'"


class Cli:
    """`ondrala VERB ...` as a script would run it."""

    def __init__(self, program):
        self.program = os.path.abspath(program)

    def __call__(self, *arguments, env=None, timeout=90):
        result = subprocess.run([self.program] + list(arguments), capture_output=True,
                                text=True, timeout=timeout, env=env, stdin=subprocess.DEVNULL)
        print("$ ondrala %s -> %d\n%s%s" % (" ".join(arguments), result.returncode,
                                             result.stdout, result.stderr), end="")
        return result

    def expect(self, status, *arguments, env=None):
        result = self(*arguments, env=env)
        check(result.returncode == status,
              "ondrala %s exited with %d, not %d: %s%s" % (" ".join(arguments), result.returncode,
                                                           status, result.stdout, result.stderr))
        return result

    def status(self, env=None):
        result = self.expect(0, "status", "--json", env=env)
        check(result.stderr == "", "status --json wrote to standard error: %r" % result.stderr)
        lines = result.stdout.splitlines()
        check(len(lines) == 1, "status --json is not one line: %r" % result.stdout)
        report = json.loads(lines[0])
        keys = ["live", "backdrop", "since", "screens", "followOBS", "running"]
        check(list(report) == keys, "status --json keys: %r" % list(report))
        return report


def check_users_desktop(before, what):
    xfce_user.check_users_desktop(before, what, pictures_shown=True)


def check_live_report(report, running):
    check(report["live"] is True and report["running"] is running,
          "live and running=%r: %r" % (running, report))
    check(sorted(report["screens"]) == SCREENS, "both screens recorded: %r" % report)
    since = datetime.datetime.strptime(report["since"], "%Y-%m-%dT%H:%M:%SZ")
    age = datetime.datetime.utcnow() - since
    check(datetime.timedelta(seconds=-2) <= age <= datetime.timedelta(minutes=5),
          "since is when the session began: %r (now %s UTC)" % (report["since"],
                                                                datetime.datetime.utcnow()))
    check(report["backdrop"] == "Dark Grey" and report["followOBS"] == "off",
          "backdrop and following: %r" % report)


def live_property():
    return bus.get_property(NAME, PATH, INTERFACE, "Live")


def changed_live(watch, since, value):
    """Whether a PropertiesChanged of Ondrala's interface with Live=`value`
    arrived after `since`."""
    wanted = "'Live': <%s>" % ("true" if value else "false")
    return [line for t, line in list(watch.lines)
            if t >= since and ".PropertiesChanged " in line and INTERFACE in line
            and wanted in line]


# --- scenarios --------------------------------------------------------------

def scenario_verbs(cli, program, before, xml_file):
    ondrala = Ondrala(program).start()
    watch = bus.SignalWatch(NAME)
    try:
        report = cli.status()
        check(report == {"live": False, "backdrop": "Dark Grey", "since": None, "screens": [],
                         "followOBS": "off", "running": True}, "before Go Live: %r" % report)

        started = time.monotonic()
        result = cli.expect(0, "go-live")
        check(result.stdout == "Ondrala is live.\n" and result.stderr == "",
              "go-live's output: %r %r" % (result.stdout, result.stderr))
        # The verb returns once the program has gone live: no wait needed.
        check(ondrala.is_live_in_menu(), "the menu says live after go-live")
        check(live_property() is True, "the Live property after go-live")
        check_live_report(cli.status(), running=True)
        wait_until("PropertiesChanged with Live true", lambda: changed_live(watch, started, True))
        wait_until("the backdrop on both monitors", lambda: shown() == [backdrop()] * 2,
                   timeout=15)
        text = cli.expect(0, "status").stdout
        check(text.startswith("Live since ") and "DUMMY0, DUMMY1" in text
              and "not running" not in text, "status's text while live: %r" % text)

        # Asking for what is so already succeeds and changes nothing.
        mark = time.monotonic()
        cli.expect(0, "go-live")
        check(ondrala.is_live_in_menu(), "still live after a second go-live")

        toggled = time.monotonic()
        result = cli.expect(0, "toggle")
        check(result.stdout == "Ondrala is off; the desktop is back.\n",
              "toggle's output when live: %r" % result.stdout)
        check(not ondrala.is_live_in_menu(), "the menu says off after toggle")
        check(live_property() is False, "the Live property after toggle")
        wait_until("PropertiesChanged with Live false", lambda: changed_live(watch, toggled, False))
        check_users_desktop(before, "after toggle")
        check(not changed_live(watch, mark, True),
              "a go-live while live announced a change: %r" % changed_live(watch, mark, True))
        report = cli.status()
        check(report["live"] is False and report["since"] is None and report["screens"] == [],
              "status after toggle: %r" % report)

        toggled = time.monotonic()
        cli.expect(0, "toggle")
        check(ondrala.is_live_in_menu() and live_property() is True, "live after a second toggle")
        wait_until("PropertiesChanged with Live true",
                   lambda: changed_live(watch, toggled, True))

        ended = time.monotonic()
        result = cli.expect(0, "end-live")
        check(result.stdout == "Ondrala is off; the desktop is back.\n",
              "end-live's output: %r" % result.stdout)
        check(not ondrala.is_live_in_menu(), "the menu says off after end-live")
        wait_until("PropertiesChanged with Live false", lambda: changed_live(watch, ended, False))
        check_users_desktop(before, "after end-live")
        cli.expect(0, "end-live")
        check(ondrala.running(), "the program still runs after the verbs")
    finally:
        watch.stop()
        ondrala.stop()


def interface_of(xml_text):
    """Methods (with their arguments), properties and signals of Ondrala's
    interface in an introspection document."""
    root = ElementTree.fromstring(xml_text)
    found = [i for i in root.iter("interface") if i.get("name") == INTERFACE]
    check(len(found) == 1, "one %s interface in %r" % (INTERFACE, xml_text))
    interface = found[0]
    return {
        "methods": sorted((m.get("name"), tuple((a.get("type"), a.get("direction", "in"))
                                                for a in m.iter("arg")))
                          for m in interface.iter("method")),
        "properties": sorted((p.get("name"), p.get("type"), p.get("access"))
                             for p in interface.iter("property")),
        "signals": sorted(s.get("name") for s in interface.iter("signal")),
    }


def scenario_interface(cli, program, before, xml_file):
    with open(xml_file) as f:
        documented = interface_of(f.read())
    check(documented["methods"] == [("EndLive", ()), ("GoLive", ()), ("Toggle", ())]
          and [p[0] for p in documented["properties"]] == ["Backdrop", "FollowOBS", "Live"],
          "the installed interface: %r" % documented)
    ondrala = Ondrala(program).start()
    try:
        introspected = run([GDBUS, "introspect", "--session", "--dest", NAME, "--object-path",
                            PATH, "--xml"], check=True)
        served = interface_of(introspected)
        check(served == documented,
              "the running program serves %r, the installed XML says %r" % (served, documented))
        check("org.freedesktop.DBus.Properties" in interface_names(introspected),
              "the object has the standard Properties interface")
    finally:
        ondrala.stop()


def interface_names(xml_text):
    return [i.get("name") for i in ElementTree.fromstring(xml_text).iter("interface")]


def scenario_end_live_after_crash(cli, program, before, xml_file):
    ondrala = Ondrala(program).start()
    try:
        cli.expect(0, "go-live")
        wait_until("the backdrop on both monitors", lambda: shown() == [backdrop()] * 2,
                   timeout=15)
        ondrala.kill()
    finally:
        ondrala.stop()
    wait_until("the program's name gone from the bus", lambda: not bus.name_has_owner(NAME))
    check(os.path.exists(state_file()) and os.path.exists(restore_journal()),
          "a SIGKILL while live leaves the state file and the journal")
    journaled = json.load(open(restore_journal()))["entries"]
    check(any(e["key"] == "/desktop-icons/style" for e in journaled)
          and any("last-image" in e["key"] for e in journaled),
          "the journal holds the pictures and the icons: %r" % journaled)

    check_live_report(cli.status(), running=False)
    text = cli.expect(0, "status").stdout
    check(text.startswith("Live since ") and "Ondrala is not running." in text,
          "status's text after the crash: %r" % text)

    # The settings service not answering: nothing is forgotten, and the
    # message says what could not be put back.
    xfconfd = processes.in_session(name="xfconfd")
    check(len(xfconfd) == 1, "one xfconfd: %r" % xfconfd)
    os.kill(xfconfd[0], signal.SIGSTOP)
    try:
        result = cli.expect(1, "end-live")
    finally:
        os.kill(xfconfd[0], signal.SIGCONT)
    check(result.stderr.startswith("ondrala: Couldn't end live: ") and result.stdout == "",
          "end-live with the settings service frozen: %r" % result.stderr)
    check(os.path.exists(state_file()) and os.path.exists(restore_journal()),
          "a restore that could not finish keeps the state file and the journal")

    result = cli.expect(0, "end-live")
    check(result.stdout == "Ondrala is off; the desktop is back.\n",
          "end-live's output without the program: %r %r" % (result.stdout, result.stderr))
    check_users_desktop(before, "after end-live without the program")
    check(not bus.name_has_owner(NAME), "end-live left nothing holding Ondrala's name")

    result = cli.expect(0, "end-live")
    check(result.stdout == "Ondrala is not live.\n", "a second end-live: %r" % result.stdout)
    report = cli.status()
    check(report["live"] is False and report["running"] is False and report["since"] is None,
          "status after end-live: %r" % report)


def session_free_env():
    """The environment of a login with no desktop session: no display and no
    session bus (the virtual desktop's bus sits in XDG_RUNTIME_DIR)."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    return env


def scenario_exit_codes(cli, program, before, xml_file):
    # Nothing running: go-live and toggle say how to start Ondrala.
    for verb in ("go-live", "toggle"):
        result = cli.expect(3, verb)
        check("not running" in result.stderr and "ondrala &" in result.stderr
              and result.stdout == "", "%s when not running: %r" % (verb, result.stderr))
    check(not os.path.exists(state_file()), "a refused go-live changed nothing")
    result = cli.expect(0, "end-live")
    check(result.stdout == "Ondrala is not live.\n", "end-live with nothing to end: %r"
          % result.stdout)

    # Wrong usage: one line, the hint, nothing done.
    for arguments in (["golive"], ["go-live", "--json"], ["status", "--verbose"], ["--json"],
                      ["toggle", "toggle"]):
        result = cli.expect(64, *arguments)
        lines = result.stderr.splitlines()
        check(len(lines) == 2 and lines[0].startswith("ondrala: ") and USAGE_HINT in lines[1]
              and result.stdout == "", "usage error for %r: %r" % (arguments, result.stderr))

    # Help and version need no session at all.
    bare = session_free_env()
    help_text = cli.expect(0, "--help", env=bare).stdout
    for verb in ("go-live", "end-live", "toggle", "status [--json]", "--help", "--version"):
        check(sum(1 for line in help_text.splitlines() if line.lstrip().startswith(verb)
                  or line.lstrip().startswith("-h, " + verb)) == 1,
              "--help gives %s one line: %r" % (verb, help_text))
    check(cli.expect(0, "-h", env=bare).stdout == help_text, "-h is --help")
    version = cli.expect(0, "--version", env=bare).stdout
    check(version.startswith("ondrala ") and version.count("\n") == 1, "--version: %r" % version)

    # A crash leaves a live session; without a session bus the verbs can't
    # reach anything (2), and status still answers from the files.
    ondrala = Ondrala(program).start()
    try:
        cli.expect(0, "go-live")
        ondrala.kill()
    finally:
        ondrala.stop()
    for verb in ("go-live", "toggle", "end-live"):
        result = cli.expect(2, verb, env=bare)
        check("session bus" in result.stderr and result.stdout == "",
              "%s with no session: %r" % (verb, result.stderr))
    check_live_report(cli.status(env=bare), running=False)
    check(os.path.exists(state_file()) and os.path.exists(restore_journal()),
          "nothing was ended without a session")
    # A bus but no display: end-live can't put pictures back without one.
    no_display = dict(os.environ)
    no_display.pop("DISPLAY", None)
    result = cli.expect(2, "end-live", env=no_display)
    check("DISPLAY" in result.stderr, "end-live with no display: %r" % result.stderr)
    check(os.path.exists(restore_journal()), "the journal kept without a display")
    cli.expect(0, "end-live")
    check_users_desktop(before, "after end-live in the session")

    # A Go Live that fails: the program's own message, status 1. Ondrala
    # with no usable place for its files (its data directory is a file)
    # can't record the session, so it doesn't go live.
    with tempfile.NamedTemporaryFile(prefix="not-a-directory.") as blocker:
        ondrala = Ondrala(program, extra_env={"XDG_DATA_HOME": blocker.name}).start()
        try:
            for verb in ("go-live", "toggle"):
                result = cli.expect(1, verb)
                check(result.stderr.startswith("ondrala: Couldn't go live: ")
                      and result.stdout == "", "%s that fails: %r" % (verb, result.stderr))
                check(not ondrala.is_live_in_menu() and live_property() is False,
                      "still off after a failed %s" % verb)
        finally:
            ondrala.stop()
    check(xfconf.snapshot() == before, "a failed go-live changed no setting")


SCENARIOS = {"verbs": scenario_verbs,
             "interface": scenario_interface,
             "end-live-after-crash": scenario_end_live_after_crash,
             "exit-codes": scenario_exit_codes}


def with_users_desktop(scenario):
    """`scenario(cli, program, before, xml_file)` on the user's desktop as
    scenario_main runs it."""
    return lambda program, started, xml_file=None: scenario(Cli(program), program,
                                                            set_users_desktop(), xml_file)


def main():
    if sys.argv[2:3] == ["interface"] and len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    return scenario_main(__doc__, {name: with_users_desktop(scenario)
                                   for name, scenario in SCENARIOS.items()},
                         sys.argv, extra=1)


if __name__ == "__main__":
    sys.exit(main())
