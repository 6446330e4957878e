#!/usr/bin/env python3
"""Quiet and awake while live: the real ondrala program on a virtual XFCE
desktop with the real xfce4-notifyd (do-not-disturb in xfconf) and a stand-in
org.freedesktop.ScreenSaver, plus the X server's own screen saver.

Usage: quiet_awake_e2e.py PROGRAM SCENARIO
Run inside `python3 -m ondrala_testing.virtual_desktop run` (with tests/pylib
on PYTHONPATH).
Scenarios:
  silence        no popup while live; absent, false and true come back exactly
  silence-crash  SIGKILL while live, restart, End Live; the user's own choice
                 made while live is kept
  awake          the inhibitors (a freedesktop screen saver, GNOME's session
                 manager and MATE's screen saver) held while live, given back
                 at End Live and by a crash, taken again at restart; the X
                 screen saver kept off
"""
import glob
import subprocess
import sys

from ondrala_testing import bus, check, wait_until, xfconf
from ondrala_testing.program import Ondrala, scenario_main
from ondrala_testing.tools import NOTIFY_SEND, XDOTOOL, XSET, run
from ondrala_testing.x_screensaver import ScreenSaver

DND = "/do-not-disturb"
NOTIFYD = "xfce4-notifyd"
# The stand-in needs PyGObject, which Debian installs for its own Python.
SYSTEM_PYTHON = "/usr/bin/python3"


def start_notifyd(started):
    """The daemon itself, not whichever org.freedesktop.Notifications the bus
    would activate (a machine may have several installed)."""
    found = glob.glob("/usr/lib/*/xfce4/notifyd/xfce4-notifyd")
    check(found, "xfce4-notifyd is not installed")
    process = subprocess.Popen(found[:1], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started.append(process)
    wait_until("xfce4-notifyd on the bus",
               lambda: bus.name_has_owner("org.freedesktop.Notifications"), timeout=15)


def popups():
    """xfce4-notifyd's popup windows on screen (its 10x10 helper is not one)."""
    text = run([XDOTOOL, "search", "--onlyvisible", "--class", "xfce4-notifyd"]) or ""
    shown = []
    for window in text.split():
        geometry = run([XDOTOOL, "getwindowgeometry", window]) or ""
        size = geometry.rsplit("Geometry:", 1)[-1].strip().split("x")
        if len(size) == 2 and int(size[0]) > 20 and int(size[1]) > 20:
            shown.append(window)
    return shown


def notify(summary, critical=False):
    """Sends a notification; its id."""
    urgency = ["--urgency=critical"] if critical else []
    # Short-lived, so that the next check starts from an empty screen.
    printed = run([NOTIFY_SEND, "--print-id", "--expire-time=1500"] + urgency + [summary],
                  check=True)
    return int(printed.split()[-1])


def close(notification):
    """A critical notification stays until it is closed."""
    bus.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
             "org.freedesktop.Notifications.CloseNotification", notification)


def no_popups():
    wait_until("no notification on screen", lambda: not popups(), timeout=20)


def dnd_now():
    return xfconf.get(DND, channel=NOTIFYD)


def set_dnd(value):
    if value is None:
        xfconf.reset(DND, channel=NOTIFYD)
    else:
        xfconf.set(DND, "bool", value, channel=NOTIFYD)
    check(dnd_now() == value, "do-not-disturb set to %r" % value)


def scenario_silence(program, started):
    start_notifyd(started)
    ondrala = Ondrala(program).start()
    started.append(ondrala)
    for before in (None, "false", "true"):
        set_dnd(before)
        no_popups()
        ondrala.go_live()
        check(dnd_now() == "true", "do-not-disturb on while live (user had %r)" % before)
        # Handled in order: by the time the critical one shows (the daemon's
        # rule: critical shows under do-not-disturb), the normal one sent
        # first has been dropped or shown.
        notify("A private message, sent while live")
        critical = notify("Critical, sent while live", critical=True)
        wait_until("the critical notification", popups, timeout=15)
        check(len(popups()) == 1, "only the critical popup while live: %r" % popups())
        close(critical)
        no_popups()

        ondrala.end_live()
        check(dnd_now() == before, "do-not-disturb back to %r, is %r" % (before, dnd_now()))
        if before != "true":
            notify("A message after End Live")
            wait_until("a popup after End Live", popups, timeout=15)
            no_popups()


def scenario_silence_crash(program, started):
    start_notifyd(started)
    set_dnd("false")
    ondrala = Ondrala(program).start()
    ondrala.go_live()
    check(dnd_now() == "true", "do-not-disturb on while live")
    ondrala.kill()
    check(dnd_now() == "true", "a crash leaves the desktop's setting as it was")

    ondrala = Ondrala(program).start()
    started.append(ondrala)
    check(ondrala.is_live_in_menu(), "the restarted program shows the session live")
    ondrala.end_live()
    check(dnd_now() == "false", "the user's false back after the crash, is %r" % dnd_now())

    # The user turns it off themselves while live: that stays.
    set_dnd(None)
    ondrala.go_live()
    set_dnd("false")
    ondrala.end_live()
    check(dnd_now() == "false", "the user's choice made while live is kept, is %r" % dnd_now())


SERVICES = {"org.freedesktop.ScreenSaver": "/org/freedesktop/ScreenSaver",
            "org.gnome.SessionManager": "/org/gnome/SessionManager",
            "org.mate.ScreenSaver": "/org/mate/ScreenSaver"}


def inhibitors(service):
    """(cookie, application, caller) of every inhibitor a stand-in holds."""
    return bus.call(service, SERVICES[service], service + ".ListInhibitors")[0]


def held_by(ondrala):
    """One inhibitor on each service, from Ondrala's own connection."""
    for service in SERVICES:
        callers = [caller for _, _, caller in inhibitors(service)]
        if len(callers) != 1 or bus.connection_pid(callers[0]) != ondrala.pid:
            return False
    return True


def none_held():
    return not any(inhibitors(service) for service in SERVICES)


def saver_stays_off(saver, what):
    """Idle past the X screen saver's 3 s timeout, and still off."""
    run([XDOTOOL, "mousemove_relative", "1", "1"], check=True)
    wait_until("4.5 s without input", lambda: saver.query()[1] > 4500, timeout=15)
    check(saver.query()[0] != "on", what + ": the screen saver came on: %r" % (saver.query(),))


def saver_comes_on(saver, what):
    run([XDOTOOL, "mousemove_relative", "1", "1"], check=True)
    wait_until(what + ": the screen saver on", lambda: saver.query()[0] == "on", timeout=15)


def scenario_awake(program, started):
    stand_in = subprocess.Popen([SYSTEM_PYTHON, "-m", "ondrala_testing.screensaver_stand_in"],
                                stdout=subprocess.PIPE, text=True)
    started.append(stand_in)
    check(stand_in.stdout.readline().strip() == "ready", "the stand-in screen saver started")
    saver = ScreenSaver()  # kept connected: Xorg resets `xset s` when its last client goes
    run([XSET, "s", "3", "3"], check=True)
    saver_comes_on(saver, "before going live")

    ondrala = Ondrala(program).start()
    started.append(ondrala)
    ondrala.go_live()
    wait_until("the inhibitor held by ondrala", lambda: held_by(ondrala))
    names = [inhibitors(service)[0][1] for service in SERVICES]
    check(names == ["Ondrala", "ondrala/8", "Ondrala"],
          "named, and idle inhibited on GNOME: %r" % names)
    saver_stays_off(saver, "while live")
    ondrala.end_live()
    wait_until("the inhibitor given back at End Live", none_held)
    saver_comes_on(saver, "after End Live")

    ondrala.go_live()
    wait_until("the inhibitor held again", lambda: held_by(ondrala))
    ondrala.kill()
    wait_until("the inhibitor gone with the killed program", none_held)
    saver_comes_on(saver, "after a crash")

    ondrala = Ondrala(program).start()
    started.append(ondrala)
    check(ondrala.is_live_in_menu(), "live after the restart")
    wait_until("the inhibitor taken again at restart", lambda: held_by(ondrala))
    saver_stays_off(saver, "live after the restart")
    ondrala.end_live()
    wait_until("the inhibitor given back", none_held)
    saver.close()


SCENARIOS = {"silence": scenario_silence, "silence-crash": scenario_silence_crash,
             "awake": scenario_awake}


def main():
    return scenario_main(__doc__, SCENARIOS, sys.argv)


if __name__ == "__main__":
    sys.exit(main())
