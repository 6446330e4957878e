#!/usr/bin/env python3
"""The ondrala program on a real (virtual) XFCE desktop, seen from outside:
through the panel's StatusNotifierWatcher, the item's DBusMenu, the panel's
own drawing of the menu (screenshot + OCR) and the files the program writes.

Usage: desktop_e2e.py PROGRAM SCENARIO
Run inside `python3 -m ondrala_testing.virtual_desktop run` (with tests/pylib
on PYTHONPATH): its environment holds DISPLAY, the session bus, HOME and the
XDG directories.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from ondrala_testing import Failure, bus, check, processes, screen, tray, wait_until, windows
from ondrala_testing.bus import SignalWatch
from ondrala_testing.program import (LIVE_LABEL, Ondrala, print_outputs, scenario_main,
                                     state_file, write_preferences)
from ondrala_testing.tools import XDOTOOL, run

PROGRAM = None
PALETTE = ["Dark Grey", "Charcoal", "Black", "Medium Grey", "Slate", "Navy", "Deep Teal",
           "Deep Purple", "Burgundy"]


def autostart_entry():
    return os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "ondrala.desktop")


# --- The menu as the user reads it --------------------------------------------

def rows(ondrala):
    """The exported menu's top level, each entry as the user reads it."""
    return [_row(child) for child in ondrala.menu.layout()[2]]


def _row(node):
    node_id, props, children = node
    if props.get("type") == "separator":
        return "-"
    row = {"label": props.get("label", ""), "enabled": props.get("enabled", True)}
    if "toggle-type" in props:
        row["check"] = props.get("toggle-state", 0)
    if "shortcut" in props:
        row["shortcut"] = "+".join(props["shortcut"][0])
    row["icon"] = "icon-data" in props and len(props["icon-data"]) > 0
    if props.get("children-display") == "submenu":
        row["submenu"] = [_row(c) for c in children]
    return row


def row(ondrala, label):
    """The top-level row with this label, or None."""
    for entry in rows(ondrala):
        if isinstance(entry, dict) and entry["label"] == label:
            return entry
    return None


def expected_menu(live, backdrop="Dark Grey", hide_apps=0, blink=1, hide_icons=0, login=0,
                  silence=1, awake=1, follow="off"):
    header = ("● LIVE — %s backdrop" % backdrop) if live else "○ Off"
    palette = [{"label": name, "enabled": True, "check": int(name == backdrop), "icon": True}
               for name in PALETTE]
    return [
        {"label": header, "enabled": False, "icon": False},
        "-",
        {"label": LIVE_LABEL if live else "Go Live", "enabled": True,
         "shortcut": "Control+L", "icon": True},
        "-",
        {"label": "Backdrop Color", "enabled": True, "icon": True, "submenu": palette},
        {"label": "Hide Other Apps When Live", "enabled": True, "check": hide_apps, "icon": False},
        {"label": "Blink Red When Live", "enabled": True, "check": blink, "icon": False},
        {"label": "Hide Desktop Icons When Live", "enabled": True, "check": hide_icons,
         "icon": False},
        {"label": "Streaming", "enabled": True, "icon": False, "submenu": [
            {"label": "Silence Notifications When Live", "enabled": True, "check": silence,
             "icon": False},
            {"label": "Keep Screen Awake When Live", "enabled": True, "check": awake,
             "icon": False},
            "-",
            {"label": "Follow OBS", "enabled": True, "icon": False, "submenu": [
                {"label": label, "enabled": True, "check": int(key == follow), "icon": False}
                for label, key in (("Off", "off"), ("While Streaming", "stream"),
                                   ("While Streaming or Recording", "stream+record"))]}]},
        {"label": "Open at Login", "enabled": True, "check": login, "icon": False},
        "-",
        {"label": "Quit (restores desktop first)" if live else "Quit Ondrala", "enabled": True,
         "shortcut": "Control+Q", "icon": False},
    ]


def check_menu(ondrala, expected, when):
    actual = rows(ondrala)
    if actual != expected:
        lines = ["menu %s differs:" % when]
        for i in range(max(len(actual), len(expected))):
            a = actual[i] if i < len(actual) else None
            e = expected[i] if i < len(expected) else None
            if a != e:
                lines.append("  row %d: got %r\n          want %r" % (i + 1, a, e))
        raise Failure("\n".join(lines))


# --- The panel's drawing ------------------------------------------------------

def red_dot_position(strip_height=40):
    """The centre of the red live dot in the panel at the top of the screen."""
    shot = screen.capture()
    xs, ys = [], []
    for y in range(min(strip_height, shot.height)):
        row = shot.rgb[y * shot.width * 3:(y + 1) * shot.width * 3]
        for x in range(shot.width):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if r > 200 and g < 110 and b < 110:
                xs.append(x)
                ys.append(y)
    if len(xs) < 20:
        return None
    return sum(xs) // len(xs), sum(ys) // len(ys)


def open_panel_menu(icon, button=3):
    """Clicks the item in the panel (right-clicks by default); the words of
    the menu the panel draws."""
    before = screen.settled()
    run([XDOTOOL, "mousemove", icon[0], icon[1], "click", str(button)], check=True)

    def menu_box():
        box = screen.changed_box(before, screen.capture(), icon[1] + 14)
        return box if box and box[2] > 100 and box[3] > 100 else None
    wait_until("a menu under the item", menu_box, timeout=5)
    shown = screen.settled()
    return screen.ocr_words(shown, screen.changed_box(before, shown, icon[1] + 14))


def close_panel_menu():
    run([XDOTOOL, "key", "Escape"], check=True)
    screen.settled()


# --- Scenarios --------------------------------------------------------------

def live_file():
    return wait_until("the state file", lambda: os.path.exists(state_file()))


def no_live_file():
    return wait_until("the state file to go", lambda: not os.path.exists(state_file()))


def scenario_registers(ondrala):
    item = ondrala.find_item()
    check(item.property("Id") == "ondrala", "Id")
    check(item.property("Menu") == "/MenuBar", "the item exports no menu")
    tooltip = item.property("ToolTip")
    check(tooltip[2] == "Ondrala is off", "tooltip %r" % (tooltip,))
    pixmaps = item.property("IconPixmap")
    check(len(pixmaps) > 0 and any(b != 0 for b in pixmaps[0][2]), "the item shows no icon")


def scenario_menu(ondrala):
    """The exported menu in both states, and the panel told of every change."""
    ondrala.find_item()
    check_menu(ondrala, expected_menu(live=False), "when not live")
    watch = SignalWatch(ondrala.service)

    def choose(label, expect_rows, when, told_text):
        before = len(watch.lines)
        ondrala.click(label)
        try:
            wait_until("the menu " + when, lambda: rows(ondrala) == expect_rows, timeout=10)
        except Failure:
            check_menu(ondrala, expect_rows, when)
            raise
        # The panel keeps its own copy of the menu: it must hear of the change.
        wait_until("the panel to be told " + when, lambda: any(
            ("LayoutUpdated" in l or "ItemsPropertiesUpdated" in l) and told_text in l
            for _, l in watch.lines[before:]), timeout=5)

    try:
        choose("Go Live", expected_menu(live=True), "after going live", LIVE_LABEL)
        check(os.path.exists(state_file()), "live without a state file")
        tooltip = ondrala.item.property("ToolTip")[2]
        check(tooltip == "LIVE\nOndrala is ON (Dark Grey)", "live tooltip %r" % tooltip)
        choose("Navy", expected_menu(live=True, backdrop="Navy"), "after choosing Navy",
               "Navy backdrop")
        choose("Blink Red When Live", expected_menu(live=True, backdrop="Navy", blink=0),
               "after switching blinking off", "Blink Red When Live")
        choose("Hide Other Apps When Live",
               expected_menu(live=True, backdrop="Navy", blink=0, hide_apps=1),
               "after switching app hiding on", "Hide Other Apps When Live")
        choose("Keep Screen Awake When Live",
               expected_menu(live=True, backdrop="Navy", blink=0, hide_apps=1, awake=0),
               "after switching keep-awake off", "Keep Screen Awake When Live")
        choose("Keep Screen Awake When Live",
               expected_menu(live=True, backdrop="Navy", blink=0, hide_apps=1),
               "after switching keep-awake on", "Keep Screen Awake When Live")
        choose(LIVE_LABEL, expected_menu(live=False, backdrop="Navy", blink=0, hide_apps=1),
               "after ending", "Go Live")
        check(not os.path.exists(state_file()), "ended but the state file is still there")
        check(ondrala.item.property("ToolTip")[2] == "Ondrala is off", "tooltip after ending")
    finally:
        watch.stop()


def scenario_panel(ondrala):
    """Through the panel itself: right-click, read the drawn menu, click Go Live."""
    ondrala.find_item()
    # Where the item sits: its red dot while live.
    ondrala.click("Go Live")
    live_file()
    ondrala.click("Blink Red When Live")  # a steady dot to look for
    icon = wait_until("the red dot in the panel", red_dot_position, timeout=10, step=0.2)
    ondrala.click(LIVE_LABEL)
    no_live_file()
    wait_until("the off symbol in the panel", lambda: red_dot_position() is None, step=0.2)

    # Not live, the record symbol is drawn in the panel's text colour: it
    # must stand out from the panel around it.
    shot = screen.settled()

    def luminance(x, y):
        r, g, b = shot.pixel(x, y)
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    contrast = abs(luminance(icon[0], icon[1]) - luminance(icon[0], 1))
    check(contrast > 100, "the off symbol is hard to see on the panel (contrast %d)" % contrast)

    words = open_panel_menu(icon)
    shown = screen.text_of(words)
    for expected in ("Off", "Go Live", "Backdrop Color", "Blink Red When Live", "Open at Login",
                     "Quit Ondrala"):
        check(expected in shown, "the panel's menu lacks %r; OCR read: %s" % (expected, shown))
    # OCR reads the small "l" of Ctrl as i or 1 now and then.
    for key in ("L", "Q"):
        check(re.search(r"Ctr[li1I|] ?\+ ?" + key, shown), "no Ctrl+%s; OCR read: %s" % (key, shown))
    check(shown.index("Go Live") < shown.index("Backdrop Color") < shown.index("Quit Ondrala"),
          "menu order: " + shown)
    go = [w for w in words if w[0] == "Go"]
    check(go, "no 'Go' word to click; OCR read: " + shown)
    run([XDOTOOL, "mousemove", int(go[0][1]), int(go[0][2]), "click", "1"], check=True)
    wait_until("the state file after clicking Go Live in the panel",
               lambda: os.path.exists(state_file()))
    wait_until("the live menu", ondrala.is_live_in_menu)

    # A left click opens the same menu.
    shown = screen.text_of(open_panel_menu(icon, button=1))
    try:
        check(LIVE_LABEL in shown, "the panel still shows the old menu; OCR read: " + shown)
        check("LIVE" in shown and "Dark Grey backdrop" in shown, "live header; OCR read: " + shown)
        check("Quit (restores desktop first)" in shown, "live quit item; OCR read: " + shown)
    finally:
        close_panel_menu()


def centre_alpha(pixmaps):
    w, h, data = min(pixmaps, key=lambda p: p[0])
    i = 4 * ((h // 2) * w + w // 2)
    return data[i]  # ARGB, network byte order


def icon_centre_alpha(ondrala):
    return centre_alpha(ondrala.item.property("IconPixmap"))


# The item's change signals other than NewIcon.
OTHER_CHANGES = ["NewTitle", "NewToolTip", "NewStatus", "NewAttentionIcon", "NewOverlayIcon",
                 "NewMenu"]


def scenario_blink(ondrala):
    ondrala.find_item()
    watch = SignalWatch(ondrala.service)
    try:
        clicked = time.monotonic()
        ondrala.click("Go Live")
        live_file()
        # The live item's tooltip is announced first, then the dot blinks.
        told = watch.wait_for("NewToolTip", clicked)[0]
        started = watch.wait_for("NewIcon", told)[0]
        shown = []
        # What the panel reads over five blinking periods.
        while time.monotonic() - started < 3.0:
            pixmaps = ondrala.item.property("IconPixmap")
            shown.append((centre_alpha(pixmaps), repr(pixmaps)))
            time.sleep(0.15)
        icons = watch.times("NewIcon", started)
        check(len(icons) >= 4, "expected the icon to change every 0.6 s, saw %d changes in 3 s"
              % len(icons))
        gaps = [b - a for a, b in zip(icons, icons[1:])]
        check(all(0.4 < g < 0.85 for g in gaps), "icon changes not 0.6 s apart: %r" % gaps)
        alphas = [alpha for alpha, _ in shown]
        check(255 in alphas and any(20 < a < 60 for a in alphas),
              "the dot did not alternate between bright and dim (alpha 0.15): %r" % alphas)
        # The same two images, pixel for pixel and size for size, in every phase.
        images = {alpha: set() for alpha in alphas}
        for alpha, pixmaps in shown:
            images[alpha].add(pixmaps)
        check(len(images) == 2 and all(len(v) == 1 for v in images.values()),
              "the blinking dot is not the same two images each phase: %d images seen by centre "
              "alpha %r" % (sum(len(v) for v in images.values()), sorted(images)))
        # Only the image changes while blinking: nothing else is announced.
        others = {m: len(watch.times(m, started)) for m in OTHER_CHANGES}
        check(not any(others.values()), "blinking announced more than the icon: %r" % others)

        ondrala.click("Blink Red When Live")
        wait_until("blink off in the menu", lambda: row(ondrala, "Blink Red When Live").get("check") == 0)
        wait_until("the bright dot", lambda: icon_centre_alpha(ondrala) == 255)
        off_since = time.monotonic()
        # Three blinking periods without a change: the blinking has stopped.
        time.sleep(1.8)
        check(not watch.times("NewIcon", off_since),
              "the icon still changes after blinking was switched off")
        check(icon_centre_alpha(ondrala) == 255, "a stopped blink must leave the bright dot")
    finally:
        watch.stop()


def scenario_login(ondrala):
    ondrala.find_item()
    entry = autostart_entry()
    check(not os.path.exists(entry), "an autostart entry before the test")
    ondrala.click("Open at Login")
    wait_until("the autostart entry", lambda: os.path.exists(entry))
    with open(entry) as f:
        text = f.read()
    check(text.startswith("[Desktop Entry]\n"), text)
    check(("\nExec=%s\n" % os.path.realpath(PROGRAM)) in text, "Exec is not this program:\n" + text)
    wait_until("the check mark", lambda: row(ondrala, "Open at Login").get("check") == 1)
    ondrala.click("Open at Login")
    wait_until("the entry to go", lambda: not os.path.exists(entry))
    wait_until("the check mark to go", lambda: row(ondrala, "Open at Login").get("check") == 0)


def scenario_login_failure(ondrala):
    """A failed switch shows the alert with the system's reason; closing it
    leaves the program running with the check mark as the entry is."""
    ondrala.find_item()
    # A file where the autostart directory should be: registering must fail.
    config = os.environ["XDG_CONFIG_HOME"]
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "autostart"), "w") as f:
        f.write("not a directory\n")
    ondrala.click("Open at Login")
    window = wait_until("the alert", lambda: windows.visible_named("Ondrala"))[0]
    # With a margin: the reported position leaves out the frame's offset.
    x0, y0, x1, y1 = windows.frame(window)
    box = (max(0, x0 - 40), max(0, y0 - 60), x1 - x0 + 80, y1 - y0 + 120)

    def alert_text():
        shown = screen.text_of(screen.ocr_words(screen.capture(), box, psm=11))
        return shown if "Not a directory" in shown else None
    try:
        shown = wait_until("the alert's text", alert_text, timeout=10)
    except Failure:
        raise Failure("alert text; OCR read: " +
                      screen.text_of(screen.ocr_words(screen.capture(), box, psm=11)))
    check("Couldn't change Open at Login" in shown.replace("’", "'"),
          "alert title; OCR read: " + shown)
    run([XDOTOOL, "windowactivate", "--sync", window, "key", "Return"], check=True)
    wait_until("the alert to close", lambda: not windows.visible_named("Ondrala"))
    # The menu answering means the program has handled the closing.
    check(row(ondrala, "Open at Login").get("check") == 0, "the login item shows a check after a failure")
    check(ondrala.running(), "closing the alert ended the program")


def root_picture():
    return windows.root_property("XFDESKTOP_IMAGE_FILE_0")


def scenario_quit_live(ondrala):
    ondrala.find_item()
    before = root_picture()
    ondrala.click("Go Live")
    live_file()
    wait_until("the live quit item",
               lambda: row(ondrala, "Quit (restores desktop first)") is not None)
    ondrala.click("Quit (restores desktop first)")
    # xfdesktop 4.18 may crash on the restore's picture changes; a program
    # that quits must not leave the desktop without it.
    os.kill(bus.connection_pid("org.xfce.xfdesktop"), signal.SIGKILL)
    try:
        status = ondrala.process.wait(15)
    except subprocess.TimeoutExpired:
        raise Failure("ondrala did not exit after Quit")
    check(status == 0, "exit status %d after Quit:\n%s" % (status, ondrala.output()))
    check(not os.path.exists(state_file()), "Quit left the live-state file")
    check(bus.name_has_owner("org.xfce.xfdesktop"),
          "no xfdesktop on the bus after Quit:\n%s" % ondrala.output())
    wait_until("the picture to come back", lambda: root_picture() == before, timeout=10)


def scenario_second_instance(ondrala):
    ondrala.find_item()
    ondrala.click("Go Live")
    live_file()
    stamp = os.stat(state_file()).st_mtime_ns
    second = subprocess.run([PROGRAM], capture_output=True, text=True, timeout=20)
    check(second.returncode != 0, "a second start succeeded")
    check("already running" in second.stderr, "second start says: %r" % second.stderr)
    check(os.stat(state_file()).st_mtime_ns == stamp, "the second start touched the state file")
    items = tray.registered_items()
    check(len(items) == 1, "items registered: %r" % items)
    ondrala.click(LIVE_LABEL)
    no_live_file()


def scenario_no_session():
    """Without a display or a session bus: one clear line, failure, nothing written."""
    with tempfile.TemporaryDirectory() as home:
        base = {"HOME": home, "XDG_CONFIG_HOME": home + "/cfg", "XDG_DATA_HOME": home + "/data",
                "XDG_CACHE_HOME": home + "/cache", "PATH": os.environ.get("PATH", "")}
        cases = [
            ("no display", dict(base), "DISPLAY"),
            ("no bus", dict(base, DISPLAY=os.environ["DISPLAY"],
                            DBUS_SESSION_BUS_ADDRESS="unix:path=" + home + "/no-bus",
                            XDG_RUNTIME_DIR=home), "session bus"),
        ]
        for what, env, mention in cases:
            result = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=20)
            check(result.returncode != 0, "%s: exit status 0" % what)
            lines = [l for l in result.stderr.splitlines() if l.strip()]
            check(len(lines) == 1 and mention in lines[0] and lines[0].startswith("ondrala:"),
                  "%s: stderr %r" % (what, result.stderr))
            check(os.listdir(home) == [], "%s: wrote %r" % (what, os.listdir(home)))


def scenario_late_panel():
    """Started before any panel: says so, keeps running, and shows its item
    in the panel that comes later."""
    for pid in processes.in_session(name="xfce4-panel"):
        os.kill(pid, signal.SIGTERM)
    wait_until("the panel's tray host to go", lambda: not tray.watcher_present())
    ondrala = Ondrala(PROGRAM).start(find=False)
    panel = None
    try:
        wait_until("the message that no panel hosts the item",
                   lambda: "no panel" in ondrala.output(), timeout=15)
        check(ondrala.running(), "ondrala gave up without a panel")
        wait_until("a window that tells the user", lambda: windows.visible_named("Ondrala"))
        panel = subprocess.Popen(["/usr/bin/xfce4-panel"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        ondrala.find_item(timeout=20)
        check_menu(ondrala, expected_menu(live=False), "in a panel that came later")
        wait_until("the message window to close", lambda: not windows.visible_named("Ondrala"))
        ondrala.click("Go Live")
        live_file()
    except Failure as failure:
        raise Failure("%s\n--- ondrala output ---\n%s" % (failure, ondrala.output()))
    finally:
        ondrala.stop()
        if panel:
            processes.stop([panel.pid], grace=10)
            panel.wait()


SCENARIOS = {
    "registers": scenario_registers,
    "menu": scenario_menu,
    "panel": scenario_panel,
    "blink": scenario_blink,
    "login": scenario_login,
    "login-failure": scenario_login_failure,
    "quit-live": scenario_quit_live,
    "second-instance": scenario_second_instance,
    "no-session": scenario_no_session,
    "late-panel": scenario_late_panel,
}
# These start the program themselves.
OWN_START = ("no-session", "late-panel")


def with_program(name, scenario):
    """`scenario` as scenario_main runs it: given the running program, or
    starting PROGRAM itself for those in OWN_START."""
    def run(program, started):
        global PROGRAM
        PROGRAM = program
        if name in OWN_START:
            scenario()
        else:
            started.append(Ondrala(program).start(find=False))
            scenario(started[-1])
    return run


def main():
    write_preferences(hideApps=False, hideIcons=False)
    return scenario_main(__doc__, {name: with_program(name, scenario)
                                   for name, scenario in SCENARIOS.items()},
                         sys.argv, on_failure=print_outputs)


if __name__ == "__main__":
    sys.exit(main())
