#!/usr/bin/env python3
"""The same figures on every desktop lane: ondrala's wake-ups, its start-up,
and its Go Live and End Live against the least script a streamer would write
with the desktop's own tools, run in the same session cycle by cycle in turn.
Prints its figures; asserts nothing about speed.

    PYTHONPATH=tests/pylib python3 bench/lane-bench.py --lane gnome|plasma|xfce \\
        [--program PATH] [--cycles N] [--starts N] [--wakeup-seconds S] [--no-wakeups]

The lane's session is started here (tests/pylib: gnome_desktop, plasma_desktop
on Wayland, virtual_desktop with two monitors for XFCE) and stopped at the
end. On XFCE only the wake-ups and the start-up are taken: its steps are
bench/desktop-bench.py's.

1. Wake-ups: bench/wakeups.py run in the session as it is on XFCE (the
   program with QT_QPA_PLATFORM=wayland on the Wayland lanes): context
   switches of all the program's threads in S seconds, not live, live and
   blinking, live with the blink off, by thread.
2. Start-up: from just before exec to the item's RegisterStatusNotifierItem
   call to org.kde.StatusNotifierWatcher as it crosses the bus, N starts.
3. Go Live and End Live, N cycles. Every stamp is dbus-monitor's: the time at
   which the monitor read the message off the bus (so a monitor that falls
   behind stamps late, at both ends of an interval alike).
   - ondrala's clock starts at its click: the DBusMenu Event(id, "clicked")
     sent to its menu, as a panel sends it (and desktop-bench.py stamps it);
     a script's just before it is started.
   - "settings held", GNOME: the last of dconf's writer's Notify signals
     (ca.desrt.dconf.Writer.Notify, sent once the change is written to the
     user's database) for every key the step changes:
     org.gnome.desktop.background picture-options, color-shading-type,
     primary-color, picture-uri, picture-uri-dark; org.gnome.shell
     enabled-extensions and disabled-extensions (the desktop icons are the
     ding extension); org.gnome.desktop.notifications show-banners. Each key
     counts at its last Notify within the step.
   - "settings held", Plasma: the method return of the last
     org.kde.PlasmaShell.evaluateScript call the program (or the script)
     makes in the step (writes, the reload and plugin switch after a key
     is deleted, and ondrala's read-back); for ondrala, the last one sent
     before its menu is redrawn. The desktop cover that hides the icons (a
     window placed by a KWin script) and the notification hold come after
     and are not part of it; the script does neither.
   - "menu redrawn" (ondrala only): the first ItemsPropertiesUpdated (or
     LayoutUpdated) signal of its menu after the click: it relabels its menu
     when the step is done.
   The minimal scripts are bench/reference-live-gnome.sh and
   bench/reference-live-plasma.sh (minimal-live / minimal-restore). The user's
   desktop before each cycle: GNOME, picture-uri and picture-uri-dark set to
   GNOME's blobs pictures, every other key at its default; Plasma, one of
   Plasma's Next pictures per desktop, FillMode never set (the default).
   After the script's restore the bench removes the FillMode it wrote, untimed,
   so that ondrala always meets that desktop.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "pylib"))

from ondrala_testing import Failure, bus, wait_until  # noqa: E402
from ondrala_testing.plasma import BusMonitor  # noqa: E402
from ondrala_testing.program import LIVE_LABEL, OFF_LABEL, Ondrala, state_file, use_stand_in_for_obs  # noqa: E402

sys.path.insert(0, HERE)
import bench_lanes  # noqa: E402

WAKEUPS = os.path.join(HERE, "wakeups.py")
COMMON_RULES = [
    "type='method_call',interface='com.canonical.dbusmenu',member='Event'",
    "type='signal',interface='com.canonical.dbusmenu'",
    "type='signal',interface='org.kde.StatusNotifierItem'",
    "type='method_call',interface='org.kde.StatusNotifierWatcher',member='RegisterStatusNotifierItem'",
]
# After ondrala's Go Live its windows are hidden 1.5 s after the click; the
# next step waits until that is over.
AFTER_GO_LIVE = 2.5
QUIET = 0.8
# A call this long (s) in one of ondrala's steps is printed with its cycle.
SLOW_CALL = 0.1
ITEM_INTERFACES = ("com.canonical.dbusmenu", "org.kde.StatusNotifierItem")


def stamp(message):
    return float(message["time"])


def is_item_signal(message):
    return message["type"] == "signal" and message.get("interface") in ITEM_INTERFACES


def is_menu_change(message, click):
    """A change of some menu after `click` (the caller checks whose)."""
    return (message.get("member") in ("ItemsPropertiesUpdated", "LayoutUpdated")
            and stamp(message) >= stamp(click))


def uptime():
    with open("/proc/loadavg") as f:
        return "load average %s" % " ".join(f.read().split()[:3])


def summary(values):
    ms = sorted(v * 1000 for v in values)
    return "median %.1f ms, max %.1f, min %.1f, IQR %.1f-%.1f (n=%d)" % (
        statistics.median(ms), ms[-1], ms[0], ms[len(ms) // 4], ms[(3 * len(ms)) // 4], len(ms))


class Bench:
    def __init__(self, args, lane):
        self.args = args
        self.lane = lane
        self.ondrala = Ondrala(args.program, extra_env=lane.program_env)
        self.monitor = BusMonitor(*(COMMON_RULES + lane.rules))
        self.pids = {}
        # Per ondrala step, the lane's slowest call in it (Plasma), if any.
        self.slowest = []

    def since(self, mark):
        return list(self.monitor.messages)[mark:]

    def is_ondrala(self, sender):
        if sender not in self.pids:
            self.pids[sender] = bus.connection_pid(sender)
        return self.pids[sender] == self.ondrala.pid

    # --- start-up ---

    def startup(self, runs):
        times = []
        for _ in range(runs):
            mark = len(self.monitor.messages)
            started = time.time()
            self.ondrala.start(find=False)

            def registered():
                return next((stamp(m) for m in self.since(mark) if m.get("member") ==
                             "RegisterStatusNotifierItem"), None)
            times.append(wait_until("the item registered", registered, 30) - started)
            time.sleep(1)
            self.ondrala.stop()
        return times

    # --- steps ---

    def wait_quiet(self, mark, done, timeout=30):
        """Waits until `done(messages)` is true and no message but the
        item's and its menu's own signals (the blink's, the redraw's) has
        come for QUIET seconds; the messages since `mark`."""
        deadline = time.monotonic() + timeout
        seen, last_change = -1, time.monotonic()
        while time.monotonic() < deadline:
            messages = self.since(mark)
            counted = sum(1 for m in messages if not is_item_signal(m))
            if counted != seen:
                seen, last_change = counted, time.monotonic()
            elif done(messages) and time.monotonic() - last_change >= QUIET:
                return messages
            time.sleep(0.05)
        raise Failure("the step did not end within %d s; messages seen: %s" % (
            timeout, [(m["type"], m.get("member"), m.get("time")) for m in self.since(mark)]))

    def is_redraw(self, message, click):
        """The program's first change of its menu after `click`. The click
        goes to the name the item registered, which may be a well-known one,
        and the signal comes from the connection's unique name: the process
        behind both tells."""
        return is_menu_change(message, click) and self.is_ondrala(message["sender"])

    def ondrala_step(self, label):
        """(settings held, menu redrawn, calls) in seconds from the click."""
        mark = len(self.monitor.messages)
        self.ondrala.click(label)

        def done(messages):
            click = next((m for m in messages if m.get("member") == "Event"), None)
            redrawn = click and any(self.is_redraw(m, click) for m in messages)
            return redrawn and self.lane.settings_held(messages, stamp(click), None) is not None
        messages = self.wait_quiet(mark, done)
        click = next(m for m in messages if m.get("member") == "Event")
        redrawn = next(stamp(m) for m in messages if self.is_redraw(m, click))
        held, calls = self.lane.settings_held(messages, stamp(click), redrawn, self.is_ondrala)
        self.slowest.append(self.lane.slowest(messages, stamp(click), redrawn, self.is_ondrala))
        return held - stamp(click), redrawn - stamp(click), calls

    def script_step(self, argv):
        mark = len(self.monitor.messages)
        started = time.time()
        result = subprocess.run(argv, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(argv[:2]), result.stderr.strip()))

        def held(messages):
            return self.lane.settings_held(messages, started, None) is not None
        messages = self.wait_quiet(mark, held)
        when, calls = self.lane.settings_held(messages, started, None,
                                              lambda s: not self.is_ondrala(s))
        return when - started, calls

    def cycle(self):
        self.slowest = []
        live, live_menu, live_calls = self.ondrala_step(OFF_LABEL)
        time.sleep(AFTER_GO_LIVE)
        end, end_menu, end_calls = self.ondrala_step(LIVE_LABEL)
        wait_until("the state file gone", lambda: not os.path.exists(state_file()), 20)
        time.sleep(0.5)
        script_live, _ = self.script_step(self.lane.minimal_live(self.backdrop()))
        time.sleep(0.5)
        script_end, _ = self.script_step(self.lane.minimal_restore())
        self.lane.after_script()
        time.sleep(0.5)
        return {"ondrala live": live, "ondrala live menu": live_menu,
                "ondrala end": end, "ondrala end menu": end_menu,
                "script live": script_live, "script end": script_end,
                "calls": (live_calls, end_calls), "slowest": self.slowest}

    def backdrop(self):
        return os.path.join(os.path.dirname(state_file()), "backdrop-2B2B2B.png")


def run_wakeups(args, lane):
    argv = [sys.executable, WAKEUPS, args.program, "--seconds", str(args.wakeup_seconds)]
    print("== wake-ups (%s, %s)" % (lane.name, uptime()), flush=True)
    subprocess.run(argv, env=dict(os.environ, **lane.program_env), check=True, timeout=600)
    print("   (%s after)" % uptime(), flush=True)


def run_steps(args, lane, bench):
    print("== start-up, exec to RegisterStatusNotifierItem on the bus (%s, %s)"
          % (lane.name, uptime()), flush=True)
    print("start-up: %s" % summary(bench.startup(args.starts)), flush=True)
    if not lane.has_steps:
        return
    bench.ondrala.start()
    # Not counted: ondrala renders its backdrop once, and after one round
    # each contender starts from what the other leaves.
    bench.cycle()
    print("== %d cycles of Go Live and End Live (%s, %s)" % (args.cycles, lane.name, uptime()),
          flush=True)
    results = []
    for n in range(1, args.cycles + 1):
        r = bench.cycle()
        results.append(r)
        print("cycle %2d  ondrala: Go Live held %6.1f ms (menu %6.1f), End Live held %6.1f ms "
              "(menu %6.1f), calls %s | script: Go Live %6.1f ms, End Live %6.1f ms"
              % (n, r["ondrala live"] * 1000, r["ondrala live menu"] * 1000,
                 r["ondrala end"] * 1000, r["ondrala end menu"] * 1000, r["calls"],
                 r["script live"] * 1000, r["script end"] * 1000), flush=True)
        for step, slowest in zip(("Go Live", "End Live"), r["slowest"]):
            if slowest and slowest[0] > SLOW_CALL:
                print("          %s: its slowest call took %.1f ms: %s"
                      % (step, slowest[0] * 1000, slowest[1][:60]), flush=True)
    print("== %s, %d cycles, program %s (%s at the end)" % (lane.name, args.cycles, args.program,
                                                            uptime()))
    labels = [("ondrala live", "ondrala  Go Live, settings held"),
              ("ondrala live menu", "ondrala  Go Live, menu redrawn"),
              ("script live", "minimal  Go Live, settings held"),
              ("ondrala end", "ondrala  End Live, settings held"),
              ("ondrala end menu", "ondrala  End Live, menu redrawn"),
              ("script end", "minimal  End Live, settings held")]
    for key, label in labels:
        print("%-34s %s" % (label, summary([r[key] for r in results])))
    for step in ("live", "end"):
        ours = statistics.median(r["ondrala " + step] for r in results)
        theirs = statistics.median(r["script " + step] for r in results)
        print("ratio minimal/ondrala, %s, settings held (medians): %.2f"
              % ("Go Live" if step == "live" else "End Live", theirs / ours))
    print("%s in ondrala's steps (Go Live, End Live): %s" % (
        lane.calls_name, sorted({r["calls"] for r in results})))
    bench.ondrala.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lane", choices=sorted(bench_lanes.LANES), required=True)
    parser.add_argument("--program", default=os.path.join(
        ROOT, "build", "release", "platform", "linux", "shell", "ondrala"))
    parser.add_argument("--cycles", type=int, default=30)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--wakeup-seconds", type=float, default=10)
    parser.add_argument("--no-wakeups", action="store_true")
    parser.add_argument("--keep", action="store_true", help="keep the session's directory (logs)")
    parser.add_argument("--extension-dir", help="GNOME 45 and later: the ES module variant of "
                        "Ondrala's extension the build makes (BUILD/platform/linux/gnome-shell/"
                        "modules/windows@ondrala.org)")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    lane = bench_lanes.LANES[args.lane](args.extension_dir)
    with lane.session(keep=args.keep):
        use_stand_in_for_obs()
        lane.set_user_desktop()
        if not args.no_wakeups:
            run_wakeups(args, lane)
        bench = Bench(args, lane)
        try:
            run_steps(args, lane, bench)
        finally:
            bench.ondrala.kill()
            bench.monitor.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
