#!/usr/bin/env python3
"""The ondrala program on a real (virtual) XFCE desktop, seen from outside:
through the panel's StatusNotifierWatcher, the item's DBusMenu, the panel's
own drawing of the menu (screenshot + OCR) and the files the program writes.

Usage: desktop_e2e.py PROGRAM SCENARIO
Run inside a desktop started by scripts/virtual-desktop.sh (its environment:
DISPLAY, the session bus, HOME and the XDG directories).
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

PROGRAM = None
DATA_HOME = os.environ.get("XDG_DATA_HOME", "")
CONFIG_HOME = os.environ.get("XDG_CONFIG_HOME", "")
STATE_FILE = os.path.join(DATA_HOME, "Ondrala", "live-state.json")
AUTOSTART = os.path.join(CONFIG_HOME, "autostart", "ondrala.desktop")
PALETTE = ["Dark Grey", "Charcoal", "Black", "Medium Grey", "Slate", "Navy", "Deep Teal",
           "Deep Purple", "Burgundy"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, predicate, timeout=10.0, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


# --- GVariant text, as gdbus prints it -------------------------------------

_TOKEN = re.compile(r"""\s*(?:
    (?P<str>'(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*")
  | (?P<num>-?0x[0-9a-fA-F]+|-?\d+(?:\.\d+)?(?:e-?\d+)?)
  | (?P<punct>[()\[\]{}<>,:])
  | (?P<word>@[a-z{}()]+|[a-z0-9_]+)
)""", re.X)


def parse_gvariant(text):
    tokens = []
    pos = 0
    text = text.strip()
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            raise ValueError("cannot parse at: " + text[pos:pos + 40])
        pos = m.end()
        if m.group("str") is not None:
            tokens.append(("str", bytes(m.group("str")[1:-1], "utf-8").decode("unicode_escape")
                           .encode("latin-1").decode("utf-8")))
        elif m.group("num") is not None:
            n = m.group("num")
            tokens.append(("val", int(n, 0) if re.fullmatch(r"-?(0x[0-9a-fA-F]+|\d+)", n)
                           else float(n)))
        elif m.group("punct") is not None:
            tokens.append(("p", m.group("punct")))
        else:
            w = m.group("word")
            if w in ("true", "false"):
                tokens.append(("val", w == "true"))
            elif w == "nothing":
                tokens.append(("val", None))
            # type annotations (uint32, byte, @as, objectpath ...) carry no value
    items, end = _parse_value(tokens, 0)
    return items


def _parse_value(tokens, i):
    kind, value = tokens[i]
    if kind in ("str", "val"):
        return value, i + 1
    if value in "([":
        close = ")" if value == "(" else "]"
        out = []
        i += 1
        while tokens[i] != ("p", close):
            v, i = _parse_value(tokens, i)
            out.append(v)
            if tokens[i] == ("p", ","):
                i += 1
        return (tuple(out) if close == ")" else out), i + 1
    if value == "{":
        out = {}
        i += 1
        while tokens[i] != ("p", "}"):
            k, i = _parse_value(tokens, i)
            check(tokens[i] == ("p", ":"), "dictionary without ':'")
            v, i = _parse_value(tokens, i + 1)
            out[k] = v
            if tokens[i] == ("p", ","):
                i += 1
        return out, i + 1
    if value == "<":
        v, i = _parse_value(tokens, i + 1)
        return v, i + 1
    raise ValueError("unexpected token %r" % (value,))


def gdbus_call(dest, path, method, *args, timeout=10):
    out = subprocess.run(["gdbus", "call", "--session", "-d", dest, "-o", path, "-m", method,
                          "--"] + [str(a) for a in args], capture_output=True, text=True,
                         timeout=timeout)
    if out.returncode != 0:
        raise Failure("%s failed: %s" % (method, out.stderr.strip()))
    return parse_gvariant(out.stdout)


def get_property(dest, path, interface, name):
    return gdbus_call(dest, path, "org.freedesktop.DBus.Properties.Get", interface, name)[0]


# --- The program ------------------------------------------------------------

class Ondrala:
    """One run of the program, stopped by its PID at the end."""

    def __init__(self, extra_env=None):
        env = dict(os.environ)
        env.update(extra_env or {})
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen([PROGRAM], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.service = None

    def output(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")

    def find_item(self, timeout=15):
        def lookup():
            check(self.process.poll() is None, "ondrala exited early:\n" + self.output())
            try:
                items = get_property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                     "org.kde.StatusNotifierWatcher",
                                     "RegisteredStatusNotifierItems")
            except Failure:
                return None
            for entry in items:
                service, _, path = entry.partition("/")
                path = "/" + path
                try:
                    if get_property(service, path, "org.kde.StatusNotifierItem", "Id") == "ondrala":
                        return service, path
                except Failure:
                    continue
            return None
        self.service, self.item_path = wait_until("the item to register", lookup, timeout)
        return self.service

    def item_property(self, name):
        return get_property(self.service, self.item_path, "org.kde.StatusNotifierItem", name)

    def layout(self):
        revision, root = gdbus_call(self.service, "/MenuBar", "com.canonical.dbusmenu.GetLayout",
                                    0, -1, "[]")
        return [_row(child) for child in root[2]]

    def click(self, label):
        """Sends the panel's click on the item with this label."""
        item_id = _find_id(self.layout_raw(), label)
        check(item_id is not None, "no menu item %r" % label)
        gdbus_call(self.service, "/MenuBar", "com.canonical.dbusmenu.Event", item_id, "clicked",
                   "<int32 0>", 0)

    def layout_raw(self):
        return gdbus_call(self.service, "/MenuBar", "com.canonical.dbusmenu.GetLayout",
                          0, -1, "[]")[1]

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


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


def _find_id(node, label):
    node_id, props, children = node
    if props.get("label") == label:
        return node_id
    for child in children:
        found = _find_id(child, label)
        if found is not None:
            return found
    return None


class SignalWatch:
    """The signals a bus name sends, with the time each arrived."""

    def __init__(self, service):
        self.lines = []
        self.process = subprocess.Popen(["gdbus", "monitor", "--session", "-d", service],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, start_new_session=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        time.sleep(0.5)  # gdbus monitor subscribes before it prints anything

    def _read(self):
        for line in self.process.stdout:
            self.lines.append((time.monotonic(), line))

    def times(self, member):
        return [t for t, line in list(self.lines) if ("." + member + " ") in line]

    def stop(self):
        self.process.terminate()
        self.process.wait()


# --- Expected menus -------------------------------------------------------

def expected_menu(live, backdrop="Dark Grey", hide_apps=0, blink=1, hide_icons=0, login=0):
    header = ("● LIVE — %s backdrop" % backdrop) if live else "○ Off"
    palette = [{"label": name, "enabled": True, "check": int(name == backdrop), "icon": True}
               for name in PALETTE]
    return [
        {"label": header, "enabled": False, "icon": False},
        "-",
        {"label": "End Live (restore desktop)" if live else "Go Live", "enabled": True,
         "shortcut": "Control+L", "icon": True},
        "-",
        {"label": "Backdrop Color", "enabled": True, "icon": True, "submenu": palette},
        {"label": "Hide Other Apps When Live", "enabled": True, "check": hide_apps, "icon": False},
        {"label": "Blink Red When Live", "enabled": True, "check": blink, "icon": False},
        {"label": "Hide Desktop Icons When Live", "enabled": True, "check": hide_icons,
         "icon": False},
        {"label": "Open at Login", "enabled": True, "check": login, "icon": False},
        "-",
        {"label": "Quit (restores desktop first)" if live else "Quit Ondrala", "enabled": True,
         "shortcut": "Control+Q", "icon": False},
    ]


def check_menu(ondrala, expected, when):
    actual = ondrala.layout()
    if actual != expected:
        lines = ["menu %s differs:" % when]
        for i in range(max(len(actual), len(expected))):
            a = actual[i] if i < len(actual) else None
            e = expected[i] if i < len(expected) else None
            if a != e:
                lines.append("  row %d: got %r\n          want %r" % (i + 1, a, e))
        raise Failure("\n".join(lines))


# --- Screen ---------------------------------------------------------------

def screenshot():
    """The screen as (width, height, rgb bytes)."""
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                         capture_output=True, check=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    width, height = int(header.group(1)), int(header.group(2))
    return width, height, ppm[header.end():]


def red_dot_position(strip_height=40):
    """The centre of the red live dot in the panel at the top of the screen."""
    width, height, rgb = screenshot()
    xs, ys = [], []
    for y in range(min(strip_height, height)):
        row = rgb[y * width * 3:(y + 1) * width * 3]
        for x in range(width):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if r > 200 and g < 110 and b < 110:
                xs.append(x)
                ys.append(y)
    if len(xs) < 20:
        return None
    return sum(xs) // len(xs), sum(ys) // len(ys)


def changed_box(before, after, below_y):
    """The box around the pixels that differ between two screenshots, below a row."""
    width, height, a = before
    _, _, b = after
    left, top, right, bottom = width, None, -1, None
    stride = width * 3
    for y in range(below_y, height):
        ra, rb = a[y * stride:(y + 1) * stride], b[y * stride:(y + 1) * stride]
        if ra == rb:
            continue
        first = next(i for i in range(0, stride, 3) if ra[i:i + 3] != rb[i:i + 3]) // 3
        last = next(i for i in range(stride - 3, -1, -3) if ra[i:i + 3] != rb[i:i + 3]) // 3
        left, right = min(left, first), max(right, last)
        top = y if top is None else top
        bottom = y
    if top is None:
        return None
    return left, top, right - left + 1, bottom - top + 1


def ocr_words(shot, box, psm=4):
    """Words drawn in the box of a screenshot: (text, centre x, centre y)."""
    width, _, rgb = shot
    x0, y0, w, h = box
    scale = 3
    with tempfile.TemporaryDirectory() as tmp:
        crop = os.path.join(tmp, "crop.ppm")
        with open(crop, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (w, h))
            for y in range(y0, y0 + h):
                f.write(rgb[(y * width + x0) * 3:(y * width + x0 + w) * 3])
        png = os.path.join(tmp, "menu.png")
        subprocess.run(["/usr/bin/convert", crop, "-resize", "%d%%" % (scale * 100), "-colorspace",
                        "Gray", png], check=True)
        tsv = subprocess.run(["tesseract", png, "stdout", "--psm", str(psm), "tsv"],
                             capture_output=True, text=True, check=True).stdout
    words = []
    for line in tsv.splitlines()[1:]:
        f = line.split("\t")
        if len(f) == 12 and f[11].strip():
            left, top, width_, height_ = map(int, f[6:10])
            words.append((f[11].strip(), x0 + (left + width_ / 2) / scale,
                          y0 + (top + height_ / 2) / scale))
    return words


def open_panel_menu(icon):
    """Right-clicks the item in the panel; the words of the menu the panel draws."""
    before = screenshot()
    subprocess.run(["xdotool", "mousemove", str(icon[0]), str(icon[1]), "click", "3"], check=True)
    time.sleep(1.0)
    after = screenshot()
    box = changed_box(before, after, icon[1] + 14)
    check(box is not None and box[2] > 100 and box[3] > 100,
          "no menu opened under the item (changed area %r)" % (box,))
    return ocr_words(after, box)


def close_panel_menu():
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    time.sleep(0.5)


def text_of(words):
    return " ".join(w[0] for w in words)


# --- Scenarios --------------------------------------------------------------

def write_preferences(**values):
    os.makedirs(os.path.join(CONFIG_HOME, "Ondrala"), exist_ok=True)
    import json
    with open(os.path.join(CONFIG_HOME, "Ondrala", "preferences.json"), "w") as f:
        json.dump(values, f)


def stand_in_streaming_app():
    # Going live opens OBS Studio through its desktop entry; a stand-in entry
    # earlier on the XDG path keeps the real one (and its network use) out.
    apps = os.path.join(DATA_HOME, "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "com.obsproject.Studio.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=OBS Studio\nExec=/bin/true\n")


def scenario_registers(ondrala):
    ondrala.find_item()
    check(ondrala.item_property("Id") == "ondrala", "Id")
    check(ondrala.item_property("Menu") == "/MenuBar", "the item exports no menu")
    tooltip = ondrala.item_property("ToolTip")
    check(tooltip[2] == "Ondrala is off", "tooltip %r" % (tooltip,))
    pixmaps = ondrala.item_property("IconPixmap")
    check(len(pixmaps) > 0 and any(b != 0 for b in pixmaps[0][2]), "the item shows no icon")


def scenario_menu(ondrala):
    """The exported menu in both states, and the panel told of every change."""
    ondrala.find_item()
    check_menu(ondrala, expected_menu(live=False), "when not live")
    watch = SignalWatch(ondrala.service)

    def choose(label, expect_rows, when, told_text):
        before = len(watch.lines)
        ondrala.click(label)
        wait_until("the menu " + when, lambda: ondrala.layout() == expect_rows, timeout=10)
        # The panel keeps its own copy of the menu: it must hear of the change.
        wait_until("the panel to be told " + when, lambda: any(
            ("LayoutUpdated" in l or "ItemsPropertiesUpdated" in l) and told_text in l
            for _, l in watch.lines[before:]), timeout=5)

    try:
        choose("Go Live", expected_menu(live=True), "after going live",
               "End Live (restore desktop)")
        check(os.path.exists(STATE_FILE), "live without a state file")
        tooltip = ondrala.item_property("ToolTip")[2]
        check(tooltip == "LIVE\nOndrala is ON (Dark Grey)", "live tooltip %r" % tooltip)
        choose("Navy", expected_menu(live=True, backdrop="Navy"), "after choosing Navy",
               "Navy backdrop")
        choose("Blink Red When Live", expected_menu(live=True, backdrop="Navy", blink=0),
               "after switching blinking off", "Blink Red When Live")
        choose("Hide Other Apps When Live",
               expected_menu(live=True, backdrop="Navy", blink=0, hide_apps=1),
               "after switching app hiding on", "Hide Other Apps When Live")
        choose("End Live (restore desktop)",
               expected_menu(live=False, backdrop="Navy", blink=0, hide_apps=1), "after ending",
               "Go Live")
        check(not os.path.exists(STATE_FILE), "ended but the state file is still there")
        check(ondrala.item_property("ToolTip")[2] == "Ondrala is off", "tooltip after ending")
    finally:
        watch.stop()


def scenario_panel(ondrala):
    """Through the panel itself: right-click, read the drawn menu, click Go Live."""
    ondrala.find_item()
    # Where the item sits: its red dot while live.
    ondrala.click("Go Live")
    wait_until("the state file", lambda: os.path.exists(STATE_FILE))
    ondrala.click("Blink Red When Live")  # a steady dot to look for
    icon = wait_until("the red dot in the panel", red_dot_position, timeout=10, step=0.2)
    ondrala.click("End Live (restore desktop)")
    wait_until("the state file to go", lambda: not os.path.exists(STATE_FILE))
    time.sleep(0.5)

    # Not live, the record symbol is drawn in the panel's text colour: it
    # must stand out from the panel around it.
    width, _, rgb = screenshot()
    def luminance(x, y):
        r, g, b = rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    contrast = abs(luminance(icon[0], icon[1]) - luminance(icon[0], 1))
    check(contrast > 100, "the off symbol is hard to see on the panel (contrast %d)" % contrast)

    words = open_panel_menu(icon)
    shown = text_of(words)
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
    subprocess.run(["xdotool", "mousemove", str(int(go[0][1])), str(int(go[0][2])), "click", "1"],
                   check=True)
    wait_until("the state file after clicking Go Live in the panel",
               lambda: os.path.exists(STATE_FILE))
    time.sleep(0.5)

    shown = text_of(open_panel_menu(icon))
    try:
        check("End Live (restore desktop)" in shown,
              "the panel still shows the old menu; OCR read: " + shown)
        check("LIVE" in shown and "Dark Grey backdrop" in shown, "live header; OCR read: " + shown)
        check("Quit (restores desktop first)" in shown, "live quit item; OCR read: " + shown)
    finally:
        close_panel_menu()


def centre_alpha(pixmaps):
    w, h, data = min(pixmaps, key=lambda p: p[0])
    i = 4 * ((h // 2) * w + w // 2)
    return data[i]  # ARGB, network byte order


def icon_centre_alpha(ondrala):
    return centre_alpha(ondrala.item_property("IconPixmap"))


# The item's change signals other than NewIcon.
OTHER_CHANGES = ["NewTitle", "NewToolTip", "NewStatus", "NewAttentionIcon", "NewOverlayIcon",
                 "NewMenu"]


def scenario_blink(ondrala):
    ondrala.find_item()
    watch = SignalWatch(ondrala.service)
    try:
        ondrala.click("Go Live")
        wait_until("the state file", lambda: os.path.exists(STATE_FILE))
        time.sleep(0.3)  # the live item's title, tooltip and menu are announced first
        started = time.monotonic()
        shown = []
        while time.monotonic() - started < 3.0:
            pixmaps = ondrala.item_property("IconPixmap")
            shown.append((centre_alpha(pixmaps), repr(pixmaps)))
            time.sleep(0.15)
        icons = [t for t in watch.times("NewIcon") if t >= started]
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
        others = {m: len([t for t in watch.times(m) if t >= started]) for m in OTHER_CHANGES}
        check(not any(others.values()), "blinking announced more than the icon: %r" % others)

        ondrala.click("Blink Red When Live")
        wait_until("blink off in the menu", lambda: ondrala.layout()[6].get("check") == 0)
        time.sleep(0.3)
        off_since = time.monotonic()
        time.sleep(1.8)
        later = [t for t in watch.times("NewIcon") if t > off_since]
        check(not later, "the icon still changes after blinking was switched off")
        check(icon_centre_alpha(ondrala) == 255, "a stopped blink must leave the bright dot")
    finally:
        watch.stop()


def scenario_login(ondrala):
    ondrala.find_item()
    check(not os.path.exists(AUTOSTART), "an autostart entry before the test")
    ondrala.click("Open at Login")
    wait_until("the autostart entry", lambda: os.path.exists(AUTOSTART))
    with open(AUTOSTART) as f:
        text = f.read()
    check(text.startswith("[Desktop Entry]\n"), text)
    check(("\nExec=%s\n" % os.path.realpath(PROGRAM)) in text, "Exec is not this program:\n" + text)
    wait_until("the check mark", lambda: ondrala.layout()[8].get("check") == 1)
    ondrala.click("Open at Login")
    wait_until("the entry to go", lambda: not os.path.exists(AUTOSTART))
    wait_until("the check mark to go", lambda: ondrala.layout()[8].get("check") == 0)


def scenario_login_failure(ondrala):
    """A failed switch shows the alert with the system's reason; closing it
    leaves the program running with the check mark as the entry is."""
    ondrala.find_item()
    # A file where the autostart directory should be: registering must fail.
    os.makedirs(CONFIG_HOME, exist_ok=True)
    with open(os.path.join(CONFIG_HOME, "autostart"), "w") as f:
        f.write("not a directory\n")
    ondrala.click("Open at Login")
    wait_until("the alert", lambda: window_named("Ondrala"))
    time.sleep(0.5)
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Ondrala"],
                            capture_output=True, text=True).stdout.split()[0]
    geometry = dict(re.findall(r"(\w+)=(\d+)", subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
        text=True).stdout))
    # With a margin: the reported position leaves out the frame's offset.
    box = (max(0, int(geometry["X"]) - 40), max(0, int(geometry["Y"]) - 60),
           int(geometry["WIDTH"]) + 80, int(geometry["HEIGHT"]) + 120)
    shown = text_of(ocr_words(screenshot(), box, psm=11))
    check("Couldn't change Open at Login" in shown.replace("’", "'"),
          "alert title; OCR read: " + shown)
    check("Not a directory" in shown, "alert text; OCR read: " + shown)
    subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", "Return"], check=True)
    wait_until("the alert to close", lambda: not window_named("Ondrala"))
    time.sleep(0.5)
    check(ondrala.process.poll() is None, "closing the alert ended the program")
    check(ondrala.layout()[8].get("check") == 0, "the login item shows a check after a failure")


def root_picture():
    out = subprocess.run(["xprop", "-root", "XFDESKTOP_IMAGE_FILE_0"], capture_output=True,
                         text=True).stdout
    return out.strip()


def scenario_quit_live(ondrala):
    ondrala.find_item()
    before = root_picture()
    ondrala.click("Go Live")
    wait_until("the state file", lambda: os.path.exists(STATE_FILE))
    wait_until("the live quit item",
               lambda: ondrala.layout()[10]["label"] == "Quit (restores desktop first)")
    ondrala.click("Quit (restores desktop first)")
    try:
        status = ondrala.process.wait(15)
    except subprocess.TimeoutExpired:
        raise Failure("ondrala did not exit after Quit")
    check(status == 0, "exit status %d after Quit:\n%s" % (status, ondrala.output()))
    check(not os.path.exists(STATE_FILE), "Quit left the live-state file")
    wait_until("the picture to come back", lambda: root_picture() == before, timeout=10)


def scenario_second_instance(ondrala):
    ondrala.find_item()
    ondrala.click("Go Live")
    wait_until("the state file", lambda: os.path.exists(STATE_FILE))
    stamp = os.stat(STATE_FILE).st_mtime_ns
    second = subprocess.run([PROGRAM], capture_output=True, text=True, timeout=20)
    check(second.returncode != 0, "a second start succeeded")
    check("already running" in second.stderr, "second start says: %r" % second.stderr)
    check(os.stat(STATE_FILE).st_mtime_ns == stamp, "the second start touched the state file")
    items = get_property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")
    check(len(items) == 1, "items registered: %r" % items)
    ondrala.click("End Live (restore desktop)")
    wait_until("the state file to go", lambda: not os.path.exists(STATE_FILE))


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
            run = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=20)
            check(run.returncode != 0, "%s: exit status 0" % what)
            lines = [l for l in run.stderr.splitlines() if l.strip()]
            check(len(lines) == 1 and mention in lines[0] and lines[0].startswith("ondrala:"),
                  "%s: stderr %r" % (what, run.stderr))
            check(os.listdir(home) == [], "%s: wrote %r" % (what, os.listdir(home)))


def session_processes(name):
    """PIDs of processes with this name in this desktop (same display and bus)."""
    pids = []
    marker = ("DBUS_SESSION_BUS_ADDRESS=" + os.environ["DBUS_SESSION_BUS_ADDRESS"]).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as f:
                comm = f.read().strip()
            with open("/proc/%s/environ" % entry, "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if comm == name and marker in environ:
            pids.append(int(entry))
    return pids


def watcher_present():
    return gdbus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.NameHasOwner", "org.kde.StatusNotifierWatcher")[0]


def window_named(name):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                          capture_output=True).returncode == 0


def scenario_late_panel():
    """Started before any panel: says so, keeps running, and shows its item
    in the panel that comes later."""
    for pid in session_processes("xfce4-panel"):
        os.kill(pid, signal.SIGTERM)
    wait_until("the panel's tray host to go", lambda: not watcher_present())
    ondrala = Ondrala()
    panel = None
    try:
        wait_until("the message that no panel hosts the item",
                   lambda: "no panel" in ondrala.output(), timeout=15)
        check(ondrala.process.poll() is None, "ondrala gave up without a panel")
        wait_until("a window that tells the user", lambda: window_named("Ondrala"))
        panel = subprocess.Popen(["xfce4-panel"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        ondrala.find_item(timeout=20)
        check_menu(ondrala, expected_menu(live=False), "in a panel that came later")
        wait_until("the message window to close", lambda: not window_named("Ondrala"))
        ondrala.click("Go Live")
        wait_until("the state file", lambda: os.path.exists(STATE_FILE))
    except Failure as failure:
        raise Failure("%s\n--- ondrala output ---\n%s" % (failure, ondrala.output()))
    finally:
        ondrala.stop()
        if panel:
            panel.terminate()
            try:
                panel.wait(10)
            except subprocess.TimeoutExpired:
                panel.kill()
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


def main():
    global PROGRAM
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        print(__doc__ + "\nScenarios: " + ", ".join(SCENARIOS), file=sys.stderr)
        return 2
    PROGRAM = os.path.abspath(sys.argv[1])
    name = sys.argv[2]
    write_preferences(hideApps=False, hideIcons=False)
    stand_in_streaming_app()
    if name in ("no-session", "late-panel"):
        # These start the program themselves.
        try:
            SCENARIOS[name]()
        except Failure as failure:
            print("FAIL %s: %s" % (name, failure), file=sys.stderr)
            return 1
        print("PASS " + name)
        return 0

    ondrala = Ondrala()
    try:
        SCENARIOS[name](ondrala)
    except Failure as failure:
        print("FAIL %s: %s\n--- ondrala output ---\n%s" % (name, failure, ondrala.output()),
              file=sys.stderr)
        return 1
    finally:
        ondrala.stop()
    print("PASS " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
