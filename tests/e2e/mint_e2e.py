#!/usr/bin/env python3
"""The real ondrala program (xcb) in a real headless Cinnamon or MATE session
(Xorg with two outputs, the desktop's session manager, its panel, its desktop
icons and its screen saver; ondrala_testing.mint_desktop).

Usage: mint_e2e.py PROGRAM SCENARIO
Run inside `python3 -m ondrala_testing.mint_desktop run --desktop cinnamon|mate
[--nemo session|by-hand]` (with tests/pylib on PYTHONPATH); the desktop is
the session's (XDG_CURRENT_DESKTOP).
Scenarios:
  live  the item registered through the panel's own status notifier watcher
        (Cinnamon: xapp-sn-watcher; MATE: mate-panel's notification area),
        on Cinnamon a left click (the panel's Activate) opens its menu. Go
        Live from the menu: the backdrop on both outputs and the icons gone
        (pixels), an xterm minimised, notifications silenced through the
        desktop's own key (no banner shown), the session's idle inhibitor
        held (and on MATE, mate-screensaver's own). End Live: the picture on
        both outputs and the icons back, the xterm shown, nothing inhibited
        and `dconf dump` of the desktop's folders exactly as before. Then the
        same with a SIGKILL while live, a restart and End Live.
"""
import os
import subprocess
import sys

from ondrala_testing import Failure, bus, check, screen, tray, wait_until, windows
from ondrala_testing.mint_desktop import (ICON_BOX, OUTPUT_HEIGHT, OUTPUT_WIDTH, icons_drawn,
                                          near, picture_drawn)
from ondrala_testing.program import Ondrala, print_outputs, scenario_main
from ondrala_testing.tools import GSETTINGS, NOTIFY_SEND, XDOTOOL, run

DCONF = "/usr/bin/dconf"
BACKDROP = (0x2B, 0x2B, 0x2B)
SESSION_MANAGER = ("org.gnome.SessionManager", "/org/gnome/SessionManager")
MATE_SCREENSAVER = ("org.mate.ScreenSaver", "/org/mate/ScreenSaver")
IDLE = 8
# Where the panels are (MATE's top and bottom ones, Cinnamon's bottom one on
# the primary output): left out of the backdrop's check.
PANEL_ROWS = 40


class Desktop:
    """What tells the two desktops apart in this test."""

    def __init__(self, folders, silence, watcher, clicks_through_xapp, screensaver_inhibitors):
        # The dconf folders whose dump must come back exactly.
        self.folders = folders
        # (schema, key, value while live)
        self.silence = silence
        # The program that owns the status notifier watcher.
        self.watcher = watcher
        self.clicks_through_xapp = clicks_through_xapp
        self.screensaver_inhibitors = screensaver_inhibitors


DESKTOPS = {
    "X-Cinnamon": Desktop(["/org/cinnamon/", "/org/nemo/"],
                          ("org.cinnamon.desktop.notifications", "display-notifications",
                           "false"), "xapp-sn-watcher", True, False),
    "MATE": Desktop(["/org/mate/"], ("org.mate.NotificationDaemon", "do-not-disturb", "true"),
                    "notification-area-applet", False, True),
}


def program_of(pid):
    """The file name of the program a process runs (its command name is cut
    to 15 characters)."""
    return os.path.basename(os.readlink("/proc/%d/exe" % pid))


def dconf_dumps(desktop):
    return {folder: run([DCONF, "dump", folder], check=True) for folder in desktop.folders}


def idle_inhibited():
    return bus.call(*SESSION_MANAGER, "org.gnome.SessionManager.IsInhibited", IDLE)[0]


def screensaver_inhibitors():
    return bus.call(*MATE_SCREENSAVER, "org.mate.ScreenSaver.GetInhibitors")[0]


def silence_value(desktop):
    schema, key, _ = desktop.silence
    return run([GSETTINGS, "get", schema, key], check=True)


def in_icon_box(x, y):
    x0, y0, x1, y1 = ICON_BOX
    return x0 <= x < x1 and y0 <= y < y1


def not_backdrop(shot):
    """The points of a grid over both outputs, but for the panels and the
    icons' corner, that do not show the backdrop (nothing else is left on
    screen while live: the xterm is minimised), with their colours."""
    return [((x, y), shot.pixel(x, y)) for x in range(10, 2 * OUTPUT_WIDTH, 60)
            for y in range(PANEL_ROWS, OUTPUT_HEIGHT - PANEL_ROWS, 60)
            if not in_icon_box(x, y) and not near(shot.pixel(x, y), BACKDROP, 2)]


def backdrop_everywhere(shot):
    return not not_backdrop(shot)


def keep_screenshot(name):
    """The screen as it is now, beside the session's logs (kept when the
    run fails); its path."""
    return screen.screenshot(os.path.join(os.environ["ONDRALA_VIRTUAL_DESKTOP"], "log",
                                          name + ".png"))


def icons_gone(shot):
    """The icons' corner all backdrop."""
    x0, y0, x1, y1 = ICON_BOX
    return all(near(shot.pixel(x, y), BACKDROP, 2) for x in range(x0, x1, 3)
               for y in range(y0, y1, 3))


def desktop_as_before(shot, picture):
    return picture_drawn(shot, picture) and icons_drawn(shot)


def panel_boxes(width=2 * OUTPUT_WIDTH, height=OUTPUT_HEIGHT):
    return [(0, 0, width, PANEL_ROWS), (0, height - PANEL_ROWS, width, height)]


def outside_panels(shot):
    return shot.masked(panel_boxes(shot.width, shot.height))


def open_xterm(started):
    """An xterm on the primary output, as another application to hide; its
    window."""
    term = subprocess.Popen(["/usr/bin/xterm", "-geometry", "60x12+420+300"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    started.append(term)
    return wait_until("the xterm on screen", lambda: windows.new_windows((), 1, ["XTerm"]),
                      timeout=20)[0]


def banner_shown_after(what):
    """Sends a notification (shown for 2 s); whether the screen outside the
    panels changed in the looks that follow: a banner. From a still screen:
    marco may still be drawing its minimising outline of the xterm."""
    before = outside_panels(screen.settled(masks=panel_boxes(), interval=0.2))
    run([NOTIFY_SEND, "-t", "2000", "Ondrala test", what], check=True)
    return any(outside_panels(screen.capture()) != before for _ in range(10))


class Run:
    def __init__(self, program, started):
        self.program = program
        self.started = started
        self.desktop = DESKTOPS[os.environ["XDG_CURRENT_DESKTOP"]]
        self.picture = screen.read_image(os.path.join(os.environ["HOME"], "gradient.png"))

    def start_ondrala(self):
        ondrala = Ondrala(self.program, extra_env={"QT_QPA_PLATFORM": "xcb"}).start()
        self.started.append(ondrala)
        return ondrala

    def live_then_back(self, ondrala, term, before, attempt, crash):
        desktop = self.desktop
        ondrala.go_live()
        try:
            wait_until(attempt + ": the backdrop on both outputs",
                       lambda: backdrop_everywhere(screen.capture()), timeout=30, step=0.3)
        except Failure as failure:
            left = not_backdrop(screen.capture())
            raise Failure("%s; %d points not the backdrop, e.g. %r (screen in %s)" % (
                failure, len(left), left[:6], keep_screenshot("not-backdrop")))
        wait_until(attempt + ": the icons gone from the screen",
                   lambda: icons_gone(screen.capture()), timeout=15, step=0.3)
        wait_until(attempt + ": the xterm minimised", lambda: windows.state(term) == "Iconic",
                   timeout=15)
        check(silence_value(desktop) == desktop.silence[2],
              "%s: notifications silenced (%s %s is %s)" % (
                  attempt, desktop.silence[0], desktop.silence[1], silence_value(desktop)))
        wait_until(attempt + ": the session's idle inhibitor held", idle_inhibited, timeout=10)
        if desktop.screensaver_inhibitors:
            wait_until(attempt + ": an inhibitor of mate-screensaver's held",
                       screensaver_inhibitors, timeout=10)
        if not crash:
            check(not banner_shown_after("while live"),
                  attempt + ": a banner shown while live")
        else:
            ondrala.kill()
            wait_until(attempt + ": the idle inhibitor gone with the program",
                       lambda: not idle_inhibited(), timeout=10)
            ondrala = self.start_ondrala()
            check(ondrala.is_live_in_menu(), attempt + ": live after the restart")
            wait_until(attempt + ": the idle inhibitor taken again", idle_inhibited, timeout=10)
        ondrala.end_live()
        wait_until(attempt + ": the picture on both outputs and the icons back",
                   lambda: desktop_as_before(screen.capture(), self.picture), timeout=30,
                   step=0.3)
        wait_until(attempt + ": the xterm shown", lambda: windows.state(term) == "Normal",
                   timeout=15)
        wait_until(attempt + ": every setting under %s as before" % ", ".join(desktop.folders),
                   lambda: dconf_dumps(desktop) == before, timeout=15, step=0.3)
        wait_until(attempt + ": the idle inhibitor given back", lambda: not idle_inhibited(),
                   timeout=10)
        if desktop.screensaver_inhibitors:
            wait_until(attempt + ": mate-screensaver's inhibitor given back",
                       lambda: not screensaver_inhibitors(), timeout=10)
        return ondrala


XAPP_ICON = ("org.x.StatusIcon.xapp_sn_watcher", "/org/x/StatusIcon/Icon")
XAPP_ICON_INTERFACE = "org.x.StatusIcon"
# The xapp icon's button numbers, as Cinnamon's applet passes them, and the
# property that tells xapp's own menu is showing: the right click shows the
# item's exported menu there; the left click's menu may be xapp's or the
# program's own.
CLICKS = [("right", 3, "SecondaryMenuIsOpen"), ("left", 1, None)]
# Where the applet asks for the menu: above the bottom panel of the primary
# output (St.Side.BOTTOM).
CLICK_AT, PANEL_AT_BOTTOM = (900, 1050), 2


def visible_windows():
    """Every mapped window with a title or a class: xapp's GTK menu has a
    title, a Qt popup menu may have only its class."""
    found = set()
    for field in ("--name", "--class"):
        found |= set(int(w) for w in (run([XDOTOOL, "search", "--onlyvisible", field, ""])
                                      or "").split())
    return found


def menu_words(opened):
    """The words in the windows that opened, read off the screen."""
    shot = screen.capture()
    words = []
    for window in opened:
        x0, y0, x1, y1 = windows.frame(window)
        x0, y0 = max(0, x0), max(0, y0)
        x1, y1 = min(shot.width, x1), min(shot.height, y1)
        if x1 - x0 > 20 and y1 - y0 > 20:
            words += screen.ocr_words(shot, (x0, y0, x1 - x0, y1 - y0))
    return screen.text_of(words)


def open_menu_by_clicks():
    """Each click on the item as Cinnamon's panel sends it to the xapp icon
    xapp-sn-watcher made of the item: the program's menu opens (Go Live
    among its words, read off the screen), and closes with Escape."""
    for name, button, shown in CLICKS:
        before = visible_windows()
        for press in ("ButtonPress", "ButtonRelease"):
            bus.call(*XAPP_ICON, "%s.%s" % (XAPP_ICON_INTERFACE, press), *CLICK_AT, button, 0,
                     PANEL_AT_BOTTOM)
        opened = wait_until("the menu open after a %s click" % name,
                            lambda: visible_windows() - before, timeout=10)
        words = wait_until("the menu's entries on screen after a %s click" % name,
                           lambda: (lambda text: text if "Live" in text else None)(
                               menu_words(opened)), timeout=10, step=0.3)
        check("Go Live" in words, "the %s click's menu reads %r" % (name, words))
        if shown:
            check(bus.get_property(*XAPP_ICON, XAPP_ICON_INTERFACE, shown),
                  "the panel's icon says its %s menu is open" % name)
        run([XDOTOOL, "key", "Escape"], check=True)
        wait_until("the menu closed after Escape", lambda: not visible_windows() & opened,
                   timeout=10)


def scenario_live(program, started):
    test = Run(program, started)
    desktop = test.desktop
    check(desktop_as_before(screen.capture(), test.picture),
          "the session's own picture on both outputs, and its icons")
    window = open_xterm(started)
    before = dconf_dumps(desktop)
    check(all(before.values()), "the session's settings under %s: %r" % (
        ", ".join(desktop.folders), before))

    ondrala = test.start_ondrala()
    watcher = program_of(bus.connection_pid(tray.WATCHER[0]))
    check(watcher == desktop.watcher, "the status notifier watcher is %s's, not %s's"
          % (watcher, desktop.watcher))
    check(tray.host_registered(), "the panel registered as the status notifier host")

    ondrala = test.live_then_back(ondrala, window, before, "going live", crash=False)
    check(banner_shown_after("after End Live"),
          "a banner shown once live has ended (the check's own control)")
    ondrala = test.live_then_back(ondrala, window, before, "after a crash", crash=True)
    check(ondrala.running(), "the program still runs after End Live")
    if desktop.clicks_through_xapp:
        open_menu_by_clicks()


SCENARIOS = {"live": scenario_live}


def main():
    return scenario_main(__doc__, SCENARIOS, sys.argv, on_failure=print_outputs)


if __name__ == "__main__":
    sys.exit(main())
