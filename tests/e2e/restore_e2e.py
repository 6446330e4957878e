#!/usr/bin/env python3
"""What a real desktop does while live, and the user's desktop coming back
exactly afterwards: the real ondrala program on a virtual XFCE desktop with two
monitors (Xorg dummy, DUMMY0 and DUMMY1), judged by every xfconf value of the
desktop's channel and by what xfdesktop shows.

Usage: restore_e2e.py PROGRAM SCENARIO
Run inside `python3 -m ondrala_testing.virtual_desktop run --monitors 2` (with
tests/pylib on PYTHONPATH).
Scenarios: workspace-switched, monitor-unplugged, monitor-plugged,
workspace-added, frozen-settings.
"""
import os
import signal
import sys
import time

from ondrala_testing import check, processes, screen, wait_until, windows, xfconf
from ondrala_testing.program import Ondrala, restore_journal, scenario_main, state_file
from ondrala_testing.xfce_user import (BLUE, STRIPES, TEAL, backdrop, check_users_desktop,
                                       set_users_desktop, shown)
from ondrala_testing.tools import WMCTRL, XDOTOOL, XRANDR, run

# One picture per monitor and workspace: workspace 1 has pictures of its own.
PICTURES = {("DUMMY0", 0): TEAL, ("DUMMY1", 0): STRIPES,
            ("DUMMY0", 1): BLUE, ("DUMMY1", 1): TEAL}


def set_users_pictures():
    """Per-workspace pictures ("apply to all workspaces" off): what must come
    back exactly."""
    xfconf.set("/backdrop/single-workspace-mode", "bool", "false")
    for workspace in range(4):
        for monitor in ("DUMMY0", "DUMMY1"):
            picture = PICTURES.get((monitor, workspace), PICTURES[(monitor, 0)])
            xfconf.set(xfconf.picture_property(monitor, workspace), "string", picture)
            xfconf.set("/backdrop/screen0/monitor%s/workspace%d/image-style" % (monitor, workspace),
                       "int", "5")


def switch_workspace(number):
    run([WMCTRL, "-s", str(number)], check=True)
    wait_until("workspace %d" % number,
               lambda: windows.root_property("_NET_CURRENT_DESKTOP").endswith(str(number)))


def monitor(output, on):
    arguments = ["--mode", "960x1080", "--pos", "960x0"] if on else ["--off"]
    run([XRANDR, "--output", output] + arguments, check=True)


def live_and_back(ondrala, while_live, before, expected_after):
    ondrala.go_live()
    wait_until("the backdrop on both monitors", lambda: shown() == [backdrop()] * 2, timeout=15)
    while_live()
    ondrala.end_live()
    check_users_desktop(before, "after End Live")
    wait_until("xfdesktop showing the user's pictures",
               lambda: shown() == expected_after, timeout=15)


# --- scenarios --------------------------------------------------------------

def scenario_workspace_switched(ondrala, before):
    # Workspace 1 shown at End Live: its own pictures come back, and
    # workspace 0's too.
    live_and_back(ondrala, lambda: switch_workspace(1), before, [BLUE, TEAL])
    switch_workspace(0)
    wait_until("workspace 0's pictures", lambda: shown() == [TEAL, STRIPES], timeout=15)


def scenario_monitor_unplugged(ondrala, before):
    # A laptop leaving its dock while live: the monitor's settings are put
    # back without it, so that it shows its own picture when it comes back.
    ondrala.go_live()
    wait_until("the backdrop on both monitors", lambda: shown() == [backdrop()] * 2, timeout=15)
    monitor("DUMMY1", False)
    wait_until("DUMMY1 off", lambda: len(run([XRANDR, "--listactivemonitors"]).splitlines()) == 2)
    ondrala.end_live()
    monitor("DUMMY1", True)
    check_users_desktop(before, "after End Live")
    wait_until("DUMMY1 plugged in again showing its own picture",
               lambda: shown() == [TEAL, STRIPES], timeout=15)


def scenario_monitor_plugged(ondrala, before):
    # Plugged in while live: the backdrop within moments (its own picture
    # recorded first), and its own picture back at End Live.
    monitor("DUMMY1", False)
    wait_until("DUMMY1 off", lambda: len(run([XRANDR, "--listactivemonitors"]).splitlines()) == 2)
    ondrala.go_live()
    wait_until("the backdrop on DUMMY0", lambda: shown()[0] == backdrop(), timeout=15)
    check(xfconf.get(xfconf.picture_property("DUMMY1")) == STRIPES,
          "a monitor not attached is not changed at Go Live")
    plugged = time.monotonic()
    monitor("DUMMY1", True)
    wait_until("the backdrop on DUMMY1 once plugged in",
               lambda: xfconf.get(xfconf.picture_property("DUMMY1")) == backdrop(), timeout=10)
    print("DUMMY1's settings held the backdrop %.2f s after it was plugged in"
          % (time.monotonic() - plugged))
    wait_until("xfdesktop showing it", lambda: shown() == [backdrop()] * 2, timeout=15)
    ondrala.end_live()
    check_users_desktop(before, "after End Live")
    wait_until("both monitors' own pictures", lambda: shown() == [TEAL, STRIPES], timeout=15)


def scenario_workspace_added(ondrala, before):
    # A workspace added while live gets the backdrop (its settings recorded
    # first) and, after End Live, does not keep it.
    ondrala.go_live()
    wait_until("the backdrop on both monitors", lambda: shown() == [backdrop()] * 2, timeout=15)
    run([WMCTRL, "-n", "5"], check=True)
    try:
        for monitor_name in ("DUMMY0", "DUMMY1"):
            wait_until("the backdrop on %s's new workspace" % monitor_name,
                       lambda: xfconf.get(xfconf.picture_property(monitor_name, 4)) == backdrop(),
                       timeout=10)
        switch_workspace(4)
        ondrala.end_live()
        for monitor_name in ("DUMMY0", "DUMMY1"):
            check(xfconf.get(xfconf.picture_property(monitor_name, 4)) != backdrop(),
                  "%s's new workspace still has the backdrop" % monitor_name)
        switch_workspace(0)
    finally:
        run([WMCTRL, "-n", "4"])
    # Every setting the user had is back (the new workspace's own are
    # xfdesktop's, not the user's).
    now = xfconf.snapshot()
    changed = {k: (v, now.get(k)) for k, v in before.items() if now.get(k) != v}
    check(not changed, "settings differ (before, after): %r" % changed)
    check(not os.path.exists(restore_journal()), "the restore journal is still there")
    wait_until("both monitors' own pictures", lambda: shown() == [TEAL, STRIPES], timeout=15)


def scenario_frozen_settings(ondrala, before):
    # xfconfd stops answering at End Live: nothing may be forgotten. Ondrala
    # stays live and says what it could not put back; once the service
    # answers, a second End Live finishes the job.
    ondrala.go_live()
    wait_until("the backdrop on both monitors", lambda: shown() == [backdrop()] * 2, timeout=15)
    xfconfd = processes.in_session(name="xfconfd")
    check(len(xfconfd) == 1, "one xfconfd: %r" % xfconfd)
    os.kill(xfconfd[0], signal.SIGSTOP)
    try:
        ondrala.click("End Live (restore desktop)")
        alert = wait_until("the alert", lambda: windows.visible_named("Ondrala"), timeout=60)[0]
    finally:
        os.kill(xfconfd[0], signal.SIGCONT)
    check(os.path.exists(state_file()), "the state file is kept")
    check(os.path.exists(restore_journal()), "the restore journal is kept")
    # Still on air: the backdrop stays on both monitors (no black frame of a
    # restarted xfdesktop), below where the alert shows.
    shot = screen.capture()
    check([shot.pixel(480, 1000), shot.pixel(1440, 1000)] == [(0x2B, 0x2B, 0x2B)] * 2,
          "the backdrop while the alert shows: %r" % [shot.pixel(480, 1000),
                                                       shot.pixel(1440, 1000)])
    run([XDOTOOL, "windowactivate", "--sync", alert, "key", "Return"], check=True)
    wait_until("the alert to close", lambda: not windows.visible_named("Ondrala"))
    check(ondrala.is_live_in_menu(), "still live after a restore that could not finish")

    ondrala.end_live()
    check_users_desktop(before, "after the second End Live")
    wait_until("both monitors' own pictures", lambda: shown() == [TEAL, STRIPES], timeout=15)


SCENARIOS = {"workspace-switched": scenario_workspace_switched,
             "monitor-unplugged": scenario_monitor_unplugged,
             "monitor-plugged": scenario_monitor_plugged,
             "workspace-added": scenario_workspace_added,
             "frozen-settings": scenario_frozen_settings}


def with_ondrala(scenario):
    """`scenario(ondrala, before)` on the user's desktop with the program
    running, as scenario_main runs it."""
    def run(program, started):
        before = set_users_desktop(set_users_pictures)
        started.append(Ondrala(program).start())
        scenario(started[-1], before)
    return run


def main():
    return scenario_main(__doc__, {name: with_ondrala(scenario)
                                   for name, scenario in SCENARIOS.items()}, sys.argv)


if __name__ == "__main__":
    sys.exit(main())
