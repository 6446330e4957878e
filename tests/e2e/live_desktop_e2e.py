#!/usr/bin/env python3
"""Going live and ending live with the real ondrala program on a real (virtual)
XFCE desktop with two monitors, checked by reading the desktop itself: xfconf,
the windows' states, and the screen's pixels.

Usage: live_desktop_e2e.py PROGRAM SCENARIO
Run inside `python3 -m ondrala_testing.virtual_desktop run --monitors 2` (with
tests/pylib on PYTHONPATH), in a network namespace of its own (unshare -n) so
that OBS Studio reaches nothing.
Scenarios: golive, cycles, color, crash, gnome, obs-running; and demo
(screenshots for scripts/headless-demo.sh).
"""
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

from ondrala_testing import Failure, check, processes, screen, windows, xfconf, wait_until
from ondrala_testing.program import Ondrala, restore_journal, state_file, support_dir
from ondrala_testing.program import scenario_main, use_stand_in_for_obs
from ondrala_testing.tools import CONVERT, GSETTINGS, XDOTOOL, run

PROGRAM = None
PICTURES = {"DUMMY0": "/usr/share/backgrounds/xfce/xfce-teal.jpg",
            "DUMMY1": "/usr/share/backgrounds/xfce/xfce-stripes.png"}
DARK_GREY = "#2B2B2B"
NAVY = "#14213D"
# Spots on each monitor that no window covers.
# (Low on the screen: OBS Studio's window opens over the top left of DUMMY0.)
SPOTS = {"DUMMY0": (480, 1000), "DUMMY1": (1440, 1000)}
# Where xfdesktop puts the desktop's icons: the top left of DUMMY0.
ICONS = (0, 30, 110, 230)
PANEL = (0, 0, 1920, 34)
# Screenshots compared around a window leave a margin for its shadow.
MARGIN = 40
WORK = tempfile.mkdtemp(prefix="ondrala-e2e-")


def screenshot(name):
    # Uncompressed: the checks read many screenshots.
    return screen.screenshot(os.path.join(WORK, name + ".ppm"))


# The user's icon style before going live (None: never set), which must be
# exactly what ending live leaves.
users_icon_style = None


def set_users_icons(style):
    global users_icon_style
    if style is None:
        xfconf.reset("/desktop-icons/style")
    else:
        xfconf.set("/desktop-icons/style", "int", style)
    users_icon_style = style


def set_users_pictures():
    xfconf.set_pictures(PICTURES, style=5)
    wait_until("the user's pictures", lambda: all(
        windows.root_property("XFDESKTOP_IMAGE_FILE_%d" % n) == PICTURES[m]
        for n, m in enumerate(PICTURES)), timeout=15)


def icons_style():
    return xfconf.get("/desktop-icons/style")


def start_ondrala(extra_env=None):
    return Ondrala(PROGRAM, extra_env).start()


def states(window_list):
    return [windows.state(w) for w in window_list]


class Clients:
    """A few real application windows; one of them minimised by the user."""

    def __init__(self):
        before = windows.client_windows()
        self.processes = [
            subprocess.Popen(["/usr/bin/xterm", "-geometry", "40x8+200+650"],
                             stderr=subprocess.DEVNULL),
            subprocess.Popen(["/usr/bin/xlogo", "-geometry", "150x150+1300+650"]),
            subprocess.Popen(["/usr/bin/xlogo", "-geometry", "150x150+1600+650"]),
        ]
        found = wait_until("the clients' windows", lambda: windows.new_windows(
            before, 3, classes=("XTerm", "XLogo")), timeout=15)
        terms = [w for w in found if windows.info(w)["class"] == "XTerm"]
        logos = sorted((w for w in found if w not in terms), key=lambda w: windows.frame(w)[0])
        self.windows = terms + logos
        self.minimised = self.windows[2]
        windows.minimize(self.minimised)
        wait_until("the user's minimising", lambda: windows.state(self.minimised) == "Iconic")
        self.masks = [windows.frame(w, MARGIN) for w in self.windows[:2]]

    def wait_hidden(self):
        # Ondrala iconifies them 1.5 s after going live.
        wait_until("the other applications hidden",
                   lambda: states(self.windows) == ["Iconic"] * 3, timeout=10)

    def wait_restored(self):
        wait_until("the hidden windows restored",
                   lambda: states(self.windows[:2]) == ["Normal"] * 2)
        check(windows.state(self.minimised) == "Iconic",
              "the window the user minimised stays minimised")

    def stop(self):
        for process in self.processes:
            process.terminate()
            process.wait(timeout=10)


def set_up_obs():
    """OBS Studio as a streamer has it once set up: no first-run wizard."""
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "obs-studio")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "global.ini"), "w") as ini:
        # FirstRun=true means that the first run is over; LastVersion is 29.0.2.
        ini.write("[General]\nFirstRun=true\nLastVersion=486539266\n\n"
                  "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=false\n")


def obs_windows():
    return windows.of_class("obs")


# --- checks -----------------------------------------------------------------

def overlaps(a, b):
    """Whether boxes (x0, y0, x1, y1) share any pixel."""
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def check_live_desktop(color, what):
    def shows_backdrop_without_icons():
        shot = screenshot("live")
        # Where OBS's window covers the icons' area, the screen cannot show
        # them; the icon setting is checked below all the same.
        icons_seen = not any(overlaps(windows.frame(w), ICONS) for w in obs_windows())
        return (all(screen.pixel(shot, SPOTS[m]) == color for m in SPOTS) and
                (not icons_seen or screen.region_colors(shot, ICONS) == {color})) and shot
    try:
        shot = wait_until(what, shows_backdrop_without_icons, timeout=10)
    except Failure:
        shot = screenshot("live")
        raise Failure("%s: monitors show %s, icon area %s, not %s" % (
            what, [screen.pixel(shot, SPOTS[m]) for m in SPOTS],
            sorted(screen.region_colors(shot, ICONS))[:5], color))
    check(icons_style() == "0", what + ": icon style %r" % icons_style())
    return shot


def check_restored_desktop(before, masks, what):
    def same_as_before():
        return screen.differing_pixels(before, screenshot("after"), masks) == 0
    try:
        wait_until(what + ": the desktop as before, pixel for pixel", same_as_before, timeout=15)
    except Failure:
        raise Failure("%s: %d pixels differ (see %s)" % (
            what, screen.differing_pixels(before, screenshot("after"), masks), WORK))
    check(icons_style() == users_icon_style,
          what + ": icon style %r, not the user's %r" % (icons_style(), users_icon_style))
    check(not os.path.exists(state_file()), what + ": the state file is still there")
    check(not os.path.exists(restore_journal()), what + ": the restore journal is still there")


def check_state_file():
    with open(state_file()) as f:
        state = json.load(f)
    check(state == {"wallpapers": PICTURES, "hidIcons": True, "screens": sorted(PICTURES)},
          "state file: %r" % state)


# --- scenarios --------------------------------------------------------------

def scenario_golive():
    set_users_pictures()
    # Minimised-window icons: they come back as such, not as file icons.
    set_users_icons("1")
    clients = Clients()
    ondrala = start_ondrala()
    try:
        before = screenshot("before")
        ondrala.go_live()
        check_state_file()
        check_live_desktop(DARK_GREY, "live")
        obs = wait_until("OBS Studio's window", obs_windows, timeout=60)
        clients.wait_hidden()
        check(states(obs) == ["Normal"] * len(obs),
              "OBS's windows: %r" % [windows.info(w) for w in obs])
        masks = clients.masks + [PANEL] + [windows.frame(w, MARGIN) for w in obs]

        ondrala.end_live()
        clients.wait_restored()
        masks += [windows.frame(w, MARGIN) for w in obs if w in windows.client_windows()]
        check_restored_desktop(before, masks, "after End Live")
    finally:
        ondrala.stop()
        clients.stop()


def scenario_cycles():
    use_stand_in_for_obs()
    set_users_pictures()
    clients = Clients()
    ondrala = start_ondrala()
    masks = clients.masks + [PANEL]
    go, end = [], []
    try:
        before = screenshot("before")
        for cycle in range(1, 31):
            go.append(ondrala.go_live())
            check_live_desktop(DARK_GREY, "cycle %d live" % cycle)
            # Let the hiding run before ending, as a user would.
            clients.wait_hidden()
            end.append(ondrala.end_live())
            check_restored_desktop(before, masks, "cycle %d ended" % cycle)
            check(windows.state(clients.minimised) == "Iconic", "minimised window")
    finally:
        ondrala.stop()
        clients.stop()
        for name, times in (("Go Live", go), ("End Live", end)):
            if times:
                print("%s: median %.0f ms over %d (min %.0f, max %.0f)" % (
                    name, statistics.median(times) * 1000, len(times), min(times) * 1000,
                    max(times) * 1000))


def scenario_color():
    use_stand_in_for_obs()
    set_users_pictures()
    ondrala = start_ondrala()
    try:
        before = screenshot("before")
        ondrala.go_live()
        check_live_desktop(DARK_GREY, "live")
        ondrala.click("Navy")
        check_live_desktop(NAVY, "after choosing Navy")
        ondrala.end_live()
        check_restored_desktop(before, [PANEL], "after End Live")
    finally:
        ondrala.stop()


def scenario_crash():
    use_stand_in_for_obs()
    set_users_pictures()
    clients = Clients()
    ondrala = start_ondrala()
    try:
        before = screenshot("before")
        ondrala.go_live()
        check_live_desktop(DARK_GREY, "live")
        clients.wait_hidden()
        ondrala.kill()
        check(os.path.exists(state_file()), "the state file outlives the program")

        ondrala = start_ondrala()
        wait_until("the live menu after a restart", ondrala.is_live_in_menu)
        ondrala.end_live()
        clients.wait_restored()
        check_restored_desktop(before, clients.masks + [PANEL], "after End Live")
    finally:
        ondrala.stop()
        clients.stop()


def scenario_gnome():
    """The GNOME family's settings on the keyfile backend."""
    use_stand_in_for_obs()
    env = {"XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "keyfile"}
    genv = dict(os.environ, **env)
    schema = "org.gnome.desktop.background"
    users = {"picture-uri": "'file:///usr/share/backgrounds/xfce/xfce-teal.jpg'",
             "picture-uri-dark": "'file:///usr/share/backgrounds/xfce/xfce-stripes.png'",
             "picture-options": "'zoom'", "primary-color": "'#102030'",
             "color-shading-type": "'vertical'"}
    for key, value in users.items():
        run([GSETTINGS, "set", schema, key, value], env=genv)

    def settings():
        return {key: run([GSETTINGS, "get", schema, key], env=genv) for key in users}
    check(settings() == users, "the user's settings: %r" % settings())
    ondrala = start_ondrala(env)
    try:
        ondrala.go_live()
        with open(state_file()) as f:
            state = json.load(f)
        check(state["wallpapers"] == {"DUMMY0": "/usr/share/backgrounds/xfce/xfce-teal.jpg",
                                      "DUMMY1": "/usr/share/backgrounds/xfce/xfce-teal.jpg"},
              "state file: %r" % state)
        backdrop = "'file://%s/backdrop-2B2B2B.png'" % support_dir()
        live = {"picture-uri": backdrop, "picture-uri-dark": backdrop,
                "picture-options": "'stretched'", "primary-color": "'#2B2B2B'",
                "color-shading-type": "'solid'"}
        check(settings() == live, "live settings: %r" % settings())
        ondrala.end_live()
        check(settings() == users, "after End Live: %r" % settings())
        check(not os.path.exists(restore_journal()), "the restore journal is still there")
    finally:
        ondrala.stop()


def scenario_obs_running():
    """OBS Studio set up and open before going live, as streamers do: Go Live
    brings it forward and starts no second one, whose "already running"
    dialog would be on air."""
    set_up_obs()
    set_users_pictures()
    clients = Clients()
    with open(os.path.join(WORK, "obs.log"), "ab") as log:
        obs = subprocess.Popen(["/usr/bin/obs"], stdout=log, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    ondrala = None
    try:
        main = wait_until("OBS Studio's main window", obs_windows, timeout=60)
        check(len(main) == 1, "OBS opened %d windows: %r" % (
            len(main), [windows.info(w) for w in main]))
        main = main[0]
        # Kept clear of the spots the live desktop is checked at.
        run([XDOTOOL, "windowmove", "--sync", str(main), "1000", "40"], check=True)
        # The streamer is working in another window when going live.
        run([XDOTOOL, "windowactivate", "--sync", str(clients.windows[0])], check=True)
        wait_until("the terminal active", lambda: windows.active_window() == clients.windows[0])
        ondrala = start_ondrala()
        ondrala.go_live()
        check_live_desktop(DARK_GREY, "live")
        # A second start would be running by the time the others are hidden.
        clients.wait_hidden()
        pids = processes.in_session(name="obs")
        check(pids == [obs.pid], "OBS Studio processes after Go Live: %r (the first: %d)"
              % (pids, obs.pid))
        check(obs_windows() == [main], "OBS Studio's windows after Go Live: %r" % [
            windows.info(w) for w in obs_windows()])
        check(windows.visible_named("already running") == [],
              "an \"already running\" dialog is on screen")
        wait_until("OBS Studio's window brought forward",
                   lambda: windows.active_window() == main, timeout=5)
        details = windows.info(main)
        check(details["state"] == "Normal" and not details["hidden"],
              "OBS Studio's window after Go Live: %r" % details)
        ondrala.end_live()
        clients.wait_restored()
        check(obs.poll() is None, "OBS Studio ended with End Live")
    finally:
        if ondrala:
            ondrala.stop()
        clients.stop()
        # SIGINT is OBS's clean exit; the desktop stops whatever is left.
        obs.send_signal(signal.SIGINT)
        try:
            obs.wait(timeout=10)
        except subprocess.TimeoutExpired:
            obs.kill()
            obs.wait()


def scenario_demo():
    """One Go Live and End Live for a newcomer, with screenshots kept in
    $ONDRALA_DEMO_DIR."""
    out = os.environ["ONDRALA_DEMO_DIR"]
    real_obs = not os.environ.get("ONDRALA_DEMO_STAND_IN_OBS")
    if real_obs:
        set_up_obs()
    else:
        use_stand_in_for_obs()
    set_users_pictures()
    clients = Clients()
    ondrala = start_ondrala()
    shots = {}
    try:
        screen.settled()
        shots["before"] = screenshot("before")
        ondrala.go_live()
        check_live_desktop(DARK_GREY, "live")
        # Settled: OBS Studio's window up, the others hidden, and nothing
        # drawing any more but OBS's own preview and figures.
        obs = wait_until("OBS Studio's window", obs_windows, timeout=60) if real_obs else []
        clients.wait_hidden()
        screen.settled(masks=[windows.frame(w) for w in obs])
        shots["live"] = screenshot("live")
        ondrala.end_live()
        check_restored_desktop(shots["before"], clients.masks + [PANEL] + [
            windows.frame(w, MARGIN) for w in obs_windows()], "after")
        shots["after"] = screenshot("after")
    finally:
        ondrala.stop()
        clients.stop()
        for name, path in shots.items():
            target = os.path.join(out, name + ".png")
            run([CONVERT, path, target])
            print("%-6s %s" % (name, target))


SCENARIOS = {"demo": scenario_demo, "golive": scenario_golive, "cycles": scenario_cycles,
             "color": scenario_color, "crash": scenario_crash, "gnome": scenario_gnome,
             "obs-running": scenario_obs_running}


def with_program(scenario):
    """`scenario()`, which starts PROGRAM and stops what it started itself,
    as scenario_main runs it."""
    def run(program, started):
        global PROGRAM
        PROGRAM = program
        scenario()
    return run


def show_screenshots_and_log(started):
    print("screenshots in %s" % WORK, file=sys.stderr)
    log = os.path.join(os.environ.get("ONDRALA_VIRTUAL_DESKTOP", WORK), "log", "ondrala.log")
    if os.path.exists(log):
        sys.stderr.write("--- %s ---\n%s" % (log, open(log).read()[-4000:]))


def main():
    status = scenario_main(__doc__, {name: with_program(scenario)
                                     for name, scenario in SCENARIOS.items()},
                           sys.argv, stand_in_obs=False, on_failure=show_screenshots_and_log)
    if status == 0:
        shutil.rmtree(WORK, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
