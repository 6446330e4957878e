#!/usr/bin/env python3
"""Kills ondrala with SIGKILL at a random instant of Go Live (and, separately,
of End Live) on a virtual XFCE desktop with two monitors, starts it again, ends
live, and checks through xfconf that every picture property is exactly what it
was before, the desktop icons are back and the other applications' windows
are shown; and that no kill left a state file that does not decode or that
records anything but the user's own pictures.

    crash-trials.py [--trials N] [--steps go-live,end-live] [--program PATH] [--seed S]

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import virtual_session as vs  # noqa: E402

NOOP_OBS = """[Desktop Entry]
Type=Application
Name=OBS Studio
Exec=/bin/true
StartupWMClass=obs
"""


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--trials", type=int, default=200)
    parser.add_argument("--steps", default="go-live,end-live")
    parser.add_argument("--program", default=os.path.join(vs.ROOT, "build", "test", "platform", "linux", "shell", "ondrala"))
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", action="store_true", help="keep the desktop's directory (logs)")
    parser.add_argument("--serial", action="store_true",
                        help="one desktop for all steps (by default each step has its own, side by side)")
    return parser.parse_args()


class Trials:
    def __init__(self, desktop, program):
        self.desktop = desktop
        self.ondrala = vs.Ondrala(desktop, program)
        self.windows = []
        self.baseline = {}
        self.leftovers = set()

    # --- setting the scene ---

    def prepare(self):
        apps = os.path.join(self.desktop.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        # OBS's own start is not under test; a no-op entry keeps the tool step.
        with open(os.path.join(apps, "com.obsproject.Studio.desktop"), "w") as entry:
            entry.write(NOOP_OBS)
        for monitor, picture in zip(self.desktop.monitor_names(), vs.PICTURES):
            for workspace in range(4):
                prop = "/backdrop/screen0/monitor%s/workspace%d/last-image" % (monitor, workspace)
                self.desktop.xfconf_set(prop, "string", picture)
        self.desktop.xfconf_set("/desktop-icons/style", "int", "2")
        before = set(self.desktop.client_windows())
        for argv in (["/usr/bin/xlogo"], ["/usr/bin/xterm"]):
            self.desktop.spawn(argv, os.path.basename(argv[0]))
        self.windows = vs.wait_until(lambda: self.new_windows(before, 2), 20, what="the application windows")
        self.ondrala.start()
        time.sleep(1.0)  # let xfdesktop settle on the pictures set above
        self.baseline = self.desktop.xfconf_snapshot()

    def new_windows(self, before, count):
        found = [w for w in self.desktop.client_windows() if w not in before]
        ready = [w for w in found if self.desktop.window_state(w) == "Normal"]
        return ready if len(ready) >= count else None

    # --- observing ---

    def desktop_back(self):
        return self.desktop.xfconf_snapshot() == self.baseline and all(
            self.desktop.window_state(w) == "Normal" for w in self.windows)

    def live_settled(self):
        snapshot = self.desktop.xfconf_snapshot()
        return (os.path.exists(self.desktop.state_file)
                and snapshot.get("/desktop-icons/style") == "0"
                and all("backdrop-" in snapshot.get(self.desktop.picture_property(m), "")
                        for m in self.desktop.monitor_names()))

    def hidden(self):
        return all(self.desktop.window_state(w) == "Iconic" for w in self.windows)

    def measure(self):
        """The steps' durations on this desktop, from the click's start."""
        start = time.monotonic()
        self.ondrala.click(vs.OFF_LABEL)
        vs.wait_until(self.live_settled, 30, what="going live")
        active = time.monotonic() - start
        vs.wait_until(self.hidden, 30, what="the other applications hidden")
        whole = time.monotonic() - start
        start = time.monotonic()
        self.ondrala.click(vs.LIVE_LABEL)
        vs.wait_until(lambda: not os.path.exists(self.desktop.state_file) and self.desktop_back(), 30,
                      what="ending live")
        ending = time.monotonic() - start
        return active, whole, ending

    # --- one trial ---

    def check_record(self, problems):
        """The state file a kill left, if any, must decode and hold the user's pictures."""
        try:
            with open(self.desktop.state_file, "rb") as f:
                text = f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return
        except IsADirectoryError:
            problems.append("the state file is a directory")
            return
        record = vs.decodes_as_live_state(text)
        if record is None:
            problems.append("the state file does not decode: %r" % text[:200])
            return
        expected = {m: self.baseline.get(self.desktop.picture_property(m)) for m in self.desktop.monitor_names()}
        if record["wallpapers"] != expected:
            problems.append("the state file records %s, not the user's %s" % (record["wallpapers"], expected))

    def count_leftovers(self):
        if os.path.isdir(self.desktop.support):
            self.leftovers.update(n for n in os.listdir(self.desktop.support) if ".tmp" in n)

    def trial(self, step, delay, wait_for_hiding=True):
        problems = []
        if step == "end-live":
            self.ondrala.click(vs.OFF_LABEL)
            vs.wait_until(self.live_settled, 30, what="going live before the trial")
            if wait_for_hiding:
                vs.wait_until(self.hidden, 30, what="hiding before the trial")
            command = self.ondrala.click_command(self.ondrala.item_id(vs.LIVE_LABEL))
        else:
            command = self.ondrala.click_command(self.ondrala.item_id(vs.OFF_LABEL))
        start = time.monotonic()
        self.desktop.run(command)
        time.sleep(max(0.0, delay - (time.monotonic() - start)))
        self.ondrala.kill()
        time.sleep(0.05)  # a tool the program started may still finish its write
        self.check_record(problems)
        self.count_leftovers()

        self.ondrala.start()
        if self.ondrala.is_live_in_menu() != os.path.exists(self.desktop.state_file):
            problems.append("after the restart the menu says %s but the state file is %s" % (
                "live" if self.ondrala.is_live_in_menu() else "off",
                "there" if os.path.exists(self.desktop.state_file) else "gone"))
        if self.ondrala.is_live_in_menu():
            self.ondrala.click(vs.LIVE_LABEL)
        try:
            vs.wait_until(lambda: not os.path.exists(self.desktop.state_file) and self.desktop_back(), 15,
                          what="the desktop as before")
        except vs.Failure:
            now = self.desktop.xfconf_snapshot()
            changed = {k: (self.baseline.get(k), now.get(k)) for k in set(now) | set(self.baseline)
                       if now.get(k) != self.baseline.get(k)}
            states = {w: self.desktop.window_state(w) for w in self.windows}
            problems.append("not restored: changed %s, windows %s, state file %s" % (
                changed, states, "there" if os.path.exists(self.desktop.state_file) else "gone"))
        if problems:
            self.repair()
        return problems

    def repair(self):
        """Puts the scene back by hand so that one failure does not spoil the next trial."""
        if os.path.exists(self.desktop.state_file):
            self.ondrala.click(vs.LIVE_LABEL) if self.ondrala.is_live_in_menu() else None
            time.sleep(4)
        for prop, value in self.baseline.items():
            if not value.startswith("Value is an array") and self.desktop.xfconf_snapshot().get(prop) != value:
                kind = "string" if prop.endswith("last-image") else "int"
                self.desktop.xfconf_set(prop, kind, value)
        for window in self.windows:
            self.desktop.run(["/usr/bin/xdotool", "windowmap", window], check=False)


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
    vs.in_private_network()
    if not args.serial and len([s for s in args.steps.split(",") if s]) > 1:
        return run_steps_side_by_side(args, [s for s in args.steps.split(",") if s])
    if not os.access(args.program, os.X_OK):
        print("crash-trials: no program at %s (build it first)" % args.program, file=sys.stderr)
        return 2
    # The two halves of a side-by-side run start in the same second.
    seed = args.seed if args.seed is not None else (int(time.time()) ^ (os.getpid() << 8))
    rng = random.Random(seed)
    steps = [s for s in args.steps.split(",") if s]
    desktop = vs.Desktop(monitors=2, keep=args.keep)
    failures = {step: 0 for step in steps}
    counts = {step: 0 for step in steps}
    trials = Trials(desktop, None)
    try:
        trials.ondrala = vs.Ondrala(desktop, args.program)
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
                except vs.Failure as error:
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
        desktop.stop()
    for step in steps:
        print("crash-trials: %s: %d trials, %d failures" % (step, counts[step], failures[step]))
    print("crash-trials: temporary files left in the support directory by kills: %d %s"
          % (len(trials.leftovers), sorted(trials.leftovers)[:5]))
    return 1 if any(failures.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
