#!/usr/bin/env python3
"""Kills ondrala with SIGKILL at a random instant of Go Live (and, separately,
of End Live) on a virtual XFCE desktop with two monitors, starts it again, ends
live, and checks through xfconf that every picture property is exactly what it
was before, do-not-disturb (silenced while live) is as it was, the desktop
icons are back and the other applications' windows are shown; and that no kill left a state file that does not decode or that
records anything but the user's own pictures.

    PYTHONPATH=tests/pylib tests/faults/e2e/crash-trials.py [--trials N]
        [--steps go-live,end-live] [--program PATH] [--seed S]

N trials per step (200 by default). Prints the count of trials and failures
and exits non-zero on any failure. The delay before the kill is uniform
between 0 and the step's duration, measured on this desktop first; for Go Live
half of the trials draw from the active part (pictures, icons, OBS) and half
from the whole step including the hiding of other applications 1.5 s later;
every other End Live trial starts before the hiding has run.
"""

import argparse
import os
import random
import subprocess
import sys
import time

from ondrala_testing import Failure, processes, wait_until, windows, xfconf
from ondrala_testing.network import in_private_network
from ondrala_testing.program import LIVE_LABEL, OFF_LABEL, Ondrala, decode_live_state, state_file
from ondrala_testing.program import support_dir, use_stand_in_for_obs
from ondrala_testing.tools import run
from ondrala_testing.virtual_desktop import VirtualDesktop

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
PICTURES = ["/usr/share/backgrounds/xfce/xfce-blue.jpg", "/usr/share/backgrounds/xfce/xfce-teal.jpg"]
DND, NOTIFYD = "/do-not-disturb", "xfce4-notifyd"

def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--trials", type=int, default=200)
    parser.add_argument("--steps", default="go-live,end-live")
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "test", "platform", "linux", "shell", "ondrala"))
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", action="store_true", help="keep the desktop's directory (logs)")
    parser.add_argument("--serial", action="store_true",
                        help="one desktop for all steps (by default each step has its own, side by side)")
    return parser.parse_args()


class Trials:
    def __init__(self, desktop, program):
        self.desktop = desktop
        self.ondrala = Ondrala(program)
        self.windows = []
        self.baseline = {}
        self.leftovers = set()
        self.pictures = {m: p for m, p in zip(desktop.monitor_names(), PICTURES)}

    # --- setting the scene ---

    def prepare(self):
        # OBS's own start is not under test; a no-op entry keeps the tool step.
        use_stand_in_for_obs()
        xfconf.set_pictures(self.pictures)
        xfconf.set("/desktop-icons/style", "int", "2")
        before = windows.client_windows()
        for argv in (["/usr/bin/xlogo"], ["/usr/bin/xterm"]):
            self.desktop.spawn(argv, os.path.basename(argv[0]))
        self.windows = wait_until("the application windows", lambda: windows.new_windows(before, 2), 20)
        self.ondrala.start()
        wait_until("xfdesktop showing the pictures", lambda: all(
            windows.root_property("XFDESKTOP_IMAGE_FILE_%d" % n) == picture
            for n, picture in enumerate(self.pictures.values())), 20)
        self.baseline = xfconf.snapshot()
        # Do-not-disturb, silenced while live: absent here, as on a fresh
        # desktop, so a kill that left it on is seen.
        self.dnd = xfconf.get(DND, channel=NOTIFYD)

    # --- observing ---

    def window_states(self):
        return [windows.state(w) for w in self.windows]

    def desktop_back(self):
        return (xfconf.snapshot() == self.baseline
                and xfconf.get(DND, channel=NOTIFYD) == self.dnd
                and self.window_states() == ["Normal"] * len(self.windows))

    def live_settled(self):
        snapshot = xfconf.snapshot()
        return (os.path.exists(state_file())
                and snapshot.get("/desktop-icons/style") == "0"
                and all("backdrop-" in snapshot.get(xfconf.picture_property(m), "") for m in self.pictures))

    def hidden(self):
        return self.window_states() == ["Iconic"] * len(self.windows)

    def ended(self):
        return not os.path.exists(state_file()) and self.desktop_back()

    def measure(self):
        """The steps' durations on this desktop, from the click's start."""
        start = time.monotonic()
        self.ondrala.click(OFF_LABEL)
        wait_until("going live", self.live_settled, 30)
        active = time.monotonic() - start
        wait_until("the other applications hidden", self.hidden, 30)
        whole = time.monotonic() - start
        start = time.monotonic()
        self.ondrala.click(LIVE_LABEL)
        wait_until("ending live", self.ended, 30)
        ending = time.monotonic() - start
        return active, whole, ending

    # --- one trial ---

    def check_record(self, problems):
        """The state file a kill left, if any, must decode and hold the user's pictures."""
        try:
            with open(state_file(), "rb") as f:
                text = f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return
        except IsADirectoryError:
            problems.append("the state file is a directory")
            return
        record = decode_live_state(text)
        if record is None:
            problems.append("the state file does not decode: %r" % text[:200])
            return
        expected = {m: self.baseline.get(xfconf.picture_property(m)) for m in self.pictures}
        if record["wallpapers"] != expected:
            problems.append("the state file records %s, not the user's %s" % (record["wallpapers"], expected))

    def count_leftovers(self):
        if os.path.isdir(support_dir()):
            self.leftovers.update(n for n in os.listdir(support_dir()) if ".tmp" in n)

    def kill(self):
        """SIGKILL, then a moment for the tools the program started to finish
        what they were writing (a desktop program it restarted lives on)."""
        tools = processes.children(self.ondrala.pid) if self.ondrala.running() else []
        self.ondrala.kill()
        try:
            wait_until("the killed program's tools", lambda: not any(map(processes.alive, tools)), 2)
        except Failure:
            pass

    def trial(self, step, delay, wait_for_hiding=True):
        problems = []
        menu = self.ondrala.menu
        if step == "end-live":
            self.ondrala.click(OFF_LABEL)
            wait_until("going live before the trial", self.live_settled, 30)
            if wait_for_hiding:
                wait_until("hiding before the trial", self.hidden, 30)
            command = menu.click_command(menu.item_id(LIVE_LABEL))
        else:
            command = menu.click_command(menu.item_id(OFF_LABEL))
        start = time.monotonic()
        run(command, check=True)
        time.sleep(max(0.0, delay - (time.monotonic() - start)))  # the trial's instant
        self.kill()
        self.check_record(problems)
        self.count_leftovers()

        self.ondrala.start()
        live_in_menu = self.ondrala.is_live_in_menu()
        if live_in_menu != os.path.exists(state_file()):
            problems.append("after the restart the menu says %s but the state file is %s" % (
                "live" if live_in_menu else "off", "there" if os.path.exists(state_file()) else "gone"))
        if live_in_menu:
            self.ondrala.click(LIVE_LABEL)
        try:
            wait_until("the desktop as before", self.ended, 15)
        except Failure:
            now = xfconf.snapshot()
            changed = {k: (self.baseline.get(k), now.get(k)) for k in set(now) | set(self.baseline)
                       if now.get(k) != self.baseline.get(k)}
            dnd = xfconf.get(DND, channel=NOTIFYD)
            if dnd != self.dnd:
                changed[NOTIFYD + DND] = (self.dnd, dnd)
            problems.append("not restored: changed %s, windows %s, state file %s" % (
                changed, dict(zip(self.windows, self.window_states())),
                "there" if os.path.exists(state_file()) else "gone"))
        if problems:
            self.repair()
        return problems

    def repair(self):
        """Puts the scene back by hand so that one failure does not spoil the next trial."""
        if os.path.exists(state_file()) and self.ondrala.is_live_in_menu():
            self.ondrala.click(LIVE_LABEL)
            try:
                wait_until("ending live", lambda: not os.path.exists(state_file()), 15)
            except Failure:
                pass
        for prop, value in self.baseline.items():
            if not value.startswith("Value is an array") and xfconf.snapshot().get(prop) != value:
                kind = "string" if prop.endswith("last-image") else "int"
                xfconf.set(prop, kind, value)
        if self.dnd is None:
            xfconf.reset(DND, channel=NOTIFYD)
        for window in self.windows:
            run(["/usr/bin/xdotool", "windowmap", window])


def run_steps_side_by_side(args, steps):
    """Each step on its own desktop, at the same time: the trials are
    independent, and this halves the wall-clock time."""
    children = []
    for step in steps:
        argv = [sys.executable, os.path.abspath(__file__), "--serial", "--steps", step,
                "--trials", str(args.trials), "--program", args.program]
        if args.seed is not None:
            argv += ["--seed", str(args.seed)]
        if args.keep:
            argv.append("--keep")
        children.append(subprocess.Popen(argv))
    try:
        statuses = [child.wait() for child in children]
    finally:
        for child in children:  # a terminated run stops both halves
            if child.poll() is None:
                child.terminate()
                child.wait(timeout=120)
    return 0 if all(s == 0 for s in statuses) else 1


def main():
    args = parse_arguments()
    in_private_network()
    if not args.serial and len([s for s in args.steps.split(",") if s]) > 1:
        return run_steps_side_by_side(args, [s for s in args.steps.split(",") if s])
    if not os.access(args.program, os.X_OK):
        print("crash-trials: no program at %s (build it first)" % args.program, file=sys.stderr)
        return 2
    # The two halves of a side-by-side run start in the same second.
    seed = args.seed if args.seed is not None else (int(time.time()) ^ (os.getpid() << 8))
    rng = random.Random(seed)
    steps = [s for s in args.steps.split(",") if s]
    failures = {step: 0 for step in steps}
    counts = {step: 0 for step in steps}
    with VirtualDesktop(monitors=2, keep=args.keep) as desktop:
        trials = Trials(desktop, args.program)
        try:
            trials.prepare()
            active, whole, ending = trials.measure()
            print("crash-trials: seed %d; Go Live takes %.0f ms (%.0f ms with the hiding), End Live %.0f ms"
                  % (seed, active * 1000, whole * 1000, ending * 1000), flush=True)
            for step in steps:
                for n in range(args.trials):
                    if step == "go-live":
                        delay = rng.uniform(0, active if n % 2 == 0 else whole)
                    else:
                        delay = rng.uniform(0, ending)
                    try:
                        # Every other End Live trial starts before the hiding task
                        # has run, which halves its cost; the task then finds the
                        # session ended or is killed with the program.
                        problems = trials.trial(step, delay, wait_for_hiding=n % 2 == 0)
                    except Failure as error:
                        problems = [str(error)]
                        trials.ondrala.kill()
                        trials.ondrala.start()
                        trials.repair()
                    counts[step] += 1
                    if counts[step] % 25 == 0:
                        print("crash-trials: %s: %d trials so far, %d failures" % (step, counts[step], failures[step]),
                              flush=True)
                    if problems:
                        failures[step] += 1
                        print("crash-trials: %s trial %d (kill after %.0f ms) FAILED: %s"
                              % (step, n + 1, delay * 1000, "; ".join(problems)), flush=True)
        finally:
            trials.ondrala.kill()
    for step in steps:
        print("crash-trials: %s: %d trials, %d failures" % (step, counts[step], failures[step]))
    print("crash-trials: temporary files left in the support directory by kills: %d %s"
          % (len(trials.leftovers), sorted(trials.leftovers)[:5]))
    return 1 if any(failures.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
