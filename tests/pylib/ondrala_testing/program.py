"""The ondrala program under test: started in the process's desktop, found
as the panel finds it, driven through its status item's menu."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time

from . import tray
from .waiting import Failure, wait_until

LIVE_LABEL = "End Live (restore desktop)"
OFF_LABEL = "Go Live"


def support_dir():
    return os.path.join(os.environ["XDG_DATA_HOME"], "Ondrala")


def state_file():
    return os.path.join(support_dir(), "live-state.json")


def restore_journal():
    """Every desktop setting the program changed, until it is put back."""
    return os.path.join(support_dir(), "restore-journal.json")


def write_preferences(**values):
    """The program's preferences file holding `values` (as the program names
    them: hideApps=False), written before it starts."""
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "Ondrala")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "preferences.json"), "w") as f:
        json.dump(values, f)


def use_stand_in_for_obs():
    """A desktop entry of OBS Studio's name, earlier on the XDG path than the
    real one, that starts nothing: for runs that check the desktop, not OBS
    (and keep OBS's network use out)."""
    folder = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "com.obsproject.Studio.desktop"), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=OBS Studio\nExec=/bin/true\n"
                    "StartupWMClass=obs\n")


def scenario_main(doc, scenarios, argv, program=True, extra=0, stand_in_obs=True,
                  on_failure=None):
    """The command line of an end-to-end driver, `SCRIPT PROGRAM SCENARIO
    [ARG...]` (`SCRIPT SCENARIO [ARG...]` without `program`) with up to
    `extra` ARGs: runs `scenarios[SCENARIO](PROGRAM, started, *ARGs)`
    (without PROGRAM when there is none), with the stand-in OBS Studio unless
    `stand_in_obs` is off, then stops everything the scenario put in
    `started`, last first, whatever happened. It prints `passed: SCENARIO`,
    or `FAILED: why` and whatever `on_failure(started)` prints (logs worth
    seeing). The exit status."""
    words = argv[1:]
    given = words[:1] if program else []
    words = words[len(given):]
    if (not words or words[0] not in scenarios or len(words) > 1 + extra
            or len(given) != int(program)):
        print(doc + "\nScenarios: " + ", ".join(scenarios), file=sys.stderr)
        return 2
    name, arguments = words[0], [os.path.abspath(p) for p in given]
    if stand_in_obs:
        use_stand_in_for_obs()
    started = []
    try:
        scenarios[name](*arguments, started, *words[1:])
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        if on_failure:
            on_failure(started)
        return 1
    finally:
        for process in reversed(started):
            stop_started(process)
    print("passed: " + name)
    return 0


def stop_started(process):
    """Stops what a scenario started: anything with a stop(), or a plain
    subprocess.Popen."""
    if hasattr(process, "stop"):
        process.stop()
    elif process.poll() is None:
        process.terminate()
        process.wait(timeout=10)


def print_outputs(started):
    """The output of every ondrala a scenario started, for on_failure."""
    for process in started:
        if isinstance(process, Ondrala):
            print("--- ondrala output ---\n" + process.output(), file=sys.stderr)


def decode_live_state(text):
    """The state file's text as the program reads it: a JSON object with
    "wallpapers" an object of strings and "hidIcons" a Boolean, other members
    ignored; None when it does not decode that way."""
    try:
        root = json.loads(text)
    except ValueError:
        return None
    if not isinstance(root, dict):
        return None
    wallpapers, hid = root.get("wallpapers"), root.get("hidIcons")
    if not isinstance(wallpapers, dict) or not isinstance(hid, bool):
        return None
    if not all(isinstance(v, str) for v in wallpapers.values()):
        return None
    return {"wallpapers": wallpapers, "hidIcons": hid}


def default_log():
    """Beside the desktop's own logs when there is a virtual desktop (they
    are kept when a run fails), else in a temporary file."""
    desktop = os.environ.get("ONDRALA_VIRTUAL_DESKTOP")
    if desktop and os.path.isdir(os.path.join(desktop, "log")):
        return os.path.join(desktop, "log", "ondrala.log")
    handle, path = tempfile.mkstemp(prefix="ondrala-", suffix=".log")
    os.close(handle)
    return path


class Ondrala:
    def __init__(self, program, extra_env=None, log=None):
        self.program = os.path.abspath(program)
        self.extra_env = dict(extra_env or {})
        self.log = log or default_log()
        self.process = None
        self.item = None
        self.menu = None

    def start(self, find=True, timeout=30):
        """Starts the program; with `find`, returns once its item and menu
        are on the bus."""
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen([self.program], env=dict(os.environ, **self.extra_env),
                                            stdout=log, stderr=subprocess.STDOUT,
                                            stdin=subprocess.DEVNULL, start_new_session=True)
        if find:
            self.find_item(timeout)
            wait_until("ondrala's menu", self.menu.labels, timeout)
        return self

    @property
    def pid(self):
        return self.process.pid

    def output(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def find_item(self, timeout=30):
        def lookup():
            if self.process.poll() is not None:
                raise Failure("ondrala exited with status %d:\n%s" % (self.process.returncode,
                                                                      self.output()[-4000:]))
            return tray.find_item("ondrala")
        self.item = wait_until("ondrala's status item", lookup, timeout)
        self.menu = self.item.find_menu()
        return self.item

    @property
    def service(self):
        return self.item.service

    def labels(self):
        return [label for _, label in self.menu.labels()]

    def click(self, label):
        self.menu.click(label)

    def is_live_in_menu(self):
        return self.menu.has(LIVE_LABEL)

    def toggle(self, label, live_after, timeout=15):
        """Clicks and returns the seconds until the program has redrawn its
        menu, which it does last in going live and ending live."""
        start = time.monotonic()
        self.click(label)
        wait_until("the menu after " + label, lambda: self.is_live_in_menu() == live_after,
                   timeout)
        return time.monotonic() - start

    def go_live(self):
        return self.toggle(OFF_LABEL, True)

    def end_live(self):
        return self.toggle(LIVE_LABEL, False)

    def running(self):
        return self.process is not None and self.process.poll() is None

    def kill(self):
        if self.running():
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(timeout=10)

    def stop(self):
        """SIGTERM, and SIGKILL if it does not end within 10 s."""
        if self.running():
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.kill()
