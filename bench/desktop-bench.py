#!/usr/bin/env python3
"""Times the real ondrala on a virtual XFCE desktop with two monitors and ten
application windows against two scripts run in the same session on the same
desktop, cycle by cycle in turn; then start-up time, resident memory and
wake-ups. Prints its figures.

    PYTHONPATH=tests/pylib bench/desktop-bench.py [--cycles N] [--program PATH] [--idle-seconds S]
    BENCH_STRACE=PATH ...   also writes `strace -f -tt -T` of ondrala's measured
                            cycles to PATH (its figures then include the tracing)

The contenders, each going live and ending live once per cycle:
  ondrala  clicked through its menu on the bus, as the panel does;
  script   bench/reference-live.sh live/restore: the same visible work with the
           desktop's tools (records the settings, hides icons, iconifies every
           window, puts it all back);
  minimal  bench/reference-live.sh minimal-live/minimal-restore: only the
           settings, one xfconf-query per property, nothing recorded, no
           windows. It is the yardstick for the settings part: no tool can set
           the same properties with fewer round trips through xfconfd. Only
           its "settings held" is timed.

Timing comes from the desktop itself: a bus monitor stamps the menu click (the
DBusMenu Event as it crosses the bus) and every xfconf PropertyChanged; X
property watchers stamp the root window's XFDESKTOP_IMAGE_FILE_n (xfdesktop has
loaded the picture it shows) and each window's WM_STATE. A script's time runs
from just before it is started; ondrala's from its click. "Settings held" is
when xfconf holds the last of both monitors' pictures and the icon style;
"desktop" adds both pictures shown; "desktop ready" adds every window in its new
state. OBS is a no-op desktop entry (its own start is left out) and ondrala's
1.5 s before hiding is subtracted.

Each cycle's figures are printed as it ends, so that an outlier can be traced
to its cycle, with any change of owner of org.xfce.xfdesktop on the bus during
that cycle: xfdesktop quitting or starting, as when ondrala restarts it after
showing the icons again or repairs one that hiding them broke (xfdesktop's own
fault, which the scripts leave in place), the usual cause of a slow cycle.
After each round the bench replaces xfdesktop itself, untimed, so that ondrala
meets the fresh xfdesktop its own End Live leaves, not one the scripts broke.
"""

import argparse
import os
import queue
import re
import signal
import statistics
import subprocess
import sys
import threading
import time

from ondrala_testing import Failure, bus, processes, wait_until, windows, xfconf
from ondrala_testing.network import in_private_network
from ondrala_testing.program import LIVE_LABEL, OFF_LABEL, Ondrala, state_file
from ondrala_testing.tools import XPROP
from ondrala_testing.virtual_desktop import VirtualDesktop

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
REFERENCE = os.path.join(HERE, "reference-live.sh")
PICTURES = ["/usr/share/backgrounds/xfce/xfce-blue.jpg", "/usr/share/backgrounds/xfce/xfce-teal.jpg"]
STDBUF = "/usr/bin/stdbuf"
DBUS_MONITOR = "/usr/bin/dbus-monitor"
STRACE = "/usr/bin/strace"
XFDESKTOP_NAME = "org.xfce.xfdesktop"
BACKDROP_RGB = ["0.168627"] * 3  # #2B2B2B, the colour of ondrala's backdrop picture
APPS = ["/usr/bin/xlogo"] * 4 + ["/usr/bin/xclock"] * 3 + ["/usr/bin/xeyes"] * 3
HIDING_DELAY = 1.5


class Watchers:
    """Time-stamped events from the bus and from X, in one queue; xfdesktop's
    changes of bus owner in a list of their own, which draining the queue
    between measurements leaves alone."""

    def __init__(self, windows):
        self.events = queue.Queue()
        self.xfdesktop_owners = []  # (time, the signal's argument lines), filled as they come
        self.processes = []
        self.ready = []
        rules = ["type='method_call',interface='com.canonical.dbusmenu',member='Event'",
                 "type='signal',interface='org.xfce.Xfconf',member='PropertyChanged'",
                 "type='method_call',interface='org.kde.StatusNotifierWatcher',member='RegisterStatusNotifierItem'",
                 "type='method_call',interface='org.xfce.Xfconf'",
                 "type='signal',member='NameOwnerChanged',arg0='%s'" % XFDESKTOP_NAME]
        self.start([STDBUF, "-oL", DBUS_MONITOR, "--session"] + rules, self.read_bus)
        self.start([STDBUF, "-oL", XPROP, "-spy", "-root", "XFDESKTOP_IMAGE_FILE_0",
                    "XFDESKTOP_IMAGE_FILE_1"], self.read_root)
        for window in windows:
            self.start([STDBUF, "-oL", XPROP, "-spy", "-id", str(window), "WM_STATE"],
                       lambda stream, ready, w=window: self.read_window(stream, ready, w))
        for ready in self.ready:
            if not ready.wait(10):
                raise Failure("a watcher did not start: %s" % [p.args for p in self.processes])
        self.drain()

    def start(self, argv, reader):
        process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   text=True, bufsize=1)
        self.processes.append(process)
        self.ready.append(threading.Event())
        threading.Thread(target=reader, args=(process.stdout, self.ready[-1]), daemon=True).start()

    def read_bus(self, stream, ready):
        # A message is queued as soon as its first line arrives (the time
        # matters, and nothing marks its end); its arguments follow into the
        # same list.
        args = None
        for line in stream:
            # dbus-monitor loses its own name as it becomes a monitor.
            if "member=NameLost" in line:
                ready.set()
            if line[:1].isspace():
                if args is not None:
                    args.append(line.strip())
                continue
            # Replies and errors carry no member and are not needed.
            match = re.match(r"(?:signal|method call) time=(\d+\.\d+) sender=(\S+) .*member=(\w+)", line)
            args = [] if match else None
            if match and match.group(3) == "NameOwnerChanged":
                self.xfdesktop_owners.append((float(match.group(1)), args))
            elif match:
                self.events.put(("bus", float(match.group(1)), match.group(2), match.group(3), args))

    def read_root(self, stream, ready):
        # xprop -spy prints the values it starts with.
        for line in stream:
            ready.set()
            match = re.match(r'XFDESKTOP_IMAGE_FILE_(\d)\(STRING\) = "(.*)"', line)
            if match:
                self.events.put(("root", time.time(), match.group(1), match.group(2)))

    def read_window(self, stream, ready, window):
        for line in stream:
            ready.set()
            match = re.search(r"window state: (\w+)", line)
            if match:
                self.events.put(("window", time.time(), window, match.group(1)))

    def xfdesktop_changes(self, since):
        """xfdesktop's owner changes after `since`: (time, old, new), an empty
        name for none (it quit, or it had not started)."""
        return [(stamp, *[arg.split('"')[1] for arg in args[1:3]])
                for stamp, args in list(self.xfdesktop_owners) if stamp >= since and len(args) >= 3]

    def drain(self):
        items = []
        while True:
            try:
                items.append(self.events.get_nowait())
            except queue.Empty:
                return items

    def stop(self):
        for process in self.processes:
            process.kill()
            process.wait(timeout=10)


class Bench:
    def __init__(self, args, desktop):
        self.args = args
        self.desktop = desktop
        apps = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "com.obsproject.Studio.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=OBS Studio\nExec=/bin/true\nStartupWMClass=obs\n")
        self.originals = {m: p for m, p in zip(desktop.monitor_names(), PICTURES)}
        xfconf.set_pictures(self.originals)
        xfconf.set("/desktop-icons/style", "int", "2")
        before = windows.client_windows()
        for argv in APPS:
            desktop.spawn([argv], os.path.basename(argv))
        self.windows = wait_until("ten windows", lambda: windows.new_windows(before, len(APPS)), 30)
        self.ondrala = Ondrala(args.program)
        self.watchers = Watchers(self.windows)
        self.owners = {}

    # --- reading the event stream ---

    def wait_for(self, goal, timeout=20):
        """Collects events until `goal(events)` gives a time, or the timeout."""
        events = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                events.append(self.watchers.events.get(timeout=0.1))
            except queue.Empty:
                pass
            done = goal(events)
            if done is not None:
                time.sleep(0.3)  # late duplicates of the same change
                events += self.watchers.drain()
                return events
        path = self.desktop.path("log", "desktop-bench-events.txt")
        with open(path, "w") as f:
            f.write("\n".join(map(repr, events)))
        raise Failure("timed out waiting for the desktop (%d events seen, written to %s)"
                      % (len(events), path))

    @staticmethod
    def click_time(events):
        for kind, *rest in events:
            if kind == "bus" and rest[2] == "Event":
                return rest[0]
        return None

    def ready_time(self, events, pictures, icon_style, window_state):
        """When the last of the expected changes happened, or None. With
        `window_state` None only the settings are awaited, not the desktop."""
        last = {}
        for event in events:
            if event[0] == "bus" and event[3] in ("PropertyChanged", "SetProperty"):
                args = event[4]
                prop = args[1].split('"')[1] if len(args) > 1 and '"' in args[1] else ""
                value = " ".join(args[2:])
                for monitor, picture in pictures.items():
                    if prop == xfconf.picture_property(monitor):
                        last["xfconf " + monitor] = event[1] if picture in value else None
                # A set to the value already held sends no change signal.
                if prop == "/desktop-icons/style" and value.endswith(" %d" % icon_style):
                    last.setdefault("icons", event[1])
            elif event[0] == "root":
                monitor = self.desktop.monitor_names()[int(event[2])]
                last["shown " + monitor] = event[1] if event[3] == pictures[monitor] else None
            elif event[0] == "window":
                last["window %s" % event[2]] = event[1] if event[3] == window_state else None
        wanted = ["xfconf " + m for m in pictures] + ["icons"]
        if window_state is not None:
            wanted += ["shown " + m for m in pictures] + ["window %s" % w for w in self.windows]
        if all(last.get(k) is not None for k in wanted):
            return {k: last[k] for k in wanted}
        return None

    # --- the three contenders ---

    def backdrop(self):
        return os.path.join(os.path.dirname(state_file()), "backdrop-2B2B2B.png")

    def measure(self, start_action, pictures, icons, windows, origin_from_click):
        self.watchers.drain()
        started = time.time()
        start_action()
        events = self.wait_for(lambda ev: self.ready_time(ev, pictures, icons, windows))
        times = self.ready_time(events, pictures, icons, windows)
        origin = self.click_time(events) if origin_from_click else started
        desktop_part = max(v for k, v in times.items() if not k.startswith("window ")) - origin
        self.settings_part = max(v for k, v in times.items() if k.startswith(("xfconf ", "icons"))) - origin
        window_times = [v for k, v in times.items() if k.startswith("window ")]
        return origin, desktop_part, window_times, events

    def ondrala_cycle(self, originals):
        backdrop = {m: self.backdrop() for m in originals}
        origin, live_desktop, windows, events = self.measure(
            lambda: self.ondrala.click(OFF_LABEL), backdrop, 0, "Iconic", True)
        # Hiding starts 1.5 s after the click by design; only the work counts.
        hiding = max(windows) - (origin + HIDING_DELAY)
        result = {"live settings": self.settings_part, "live desktop": live_desktop, "live hiding": hiding,
                  "live total": live_desktop + hiding,
                  "live calls": self.count_calls(events)}
        time.sleep(0.5)
        origin, end_desktop, windows, events = self.measure(
            lambda: self.ondrala.click(LIVE_LABEL), originals, 2, "Normal", True)
        result.update({"end settings": self.settings_part, "end desktop": end_desktop,
                       "end total": max([end_desktop] + [w - origin for w in windows]),
                       "end calls": self.count_calls(events)})
        wait_until("the state file gone", lambda: not os.path.exists(state_file()), 20)
        return result

    def count_calls(self, events):
        """Method calls to xfconf sent by ondrala's own connections (by PID)."""
        pid = self.ondrala.process.pid
        calls = 0
        for event in events:
            if event[0] != "bus" or event[3] not in ("SetProperty", "GetProperty", "ResetProperty",
                                                     "PropertyExists", "GetAllProperties"):
                continue
            if event[2] not in self.owners:
                self.owners[event[2]] = bus.connection_pid(event[2])
            calls += self.owners[event[2]] == pid
        return calls

    @staticmethod
    def run_reference(*argv):
        result = subprocess.run(["/bin/bash", REFERENCE] + list(argv), capture_output=True,
                                text=True, timeout=60)
        if result.returncode != 0:
            raise Failure("reference-live.sh %s failed: %s" % (argv[0], result.stderr.strip()))

    def script_cycle(self, originals):
        state = self.desktop.path("reference-state")
        backdrop = {m: self.backdrop() for m in originals}
        run = self.run_reference
        origin, live_desktop, windows, _ = self.measure(lambda: run("live", state, self.backdrop()),
                                                       backdrop, 0, "Iconic", False)
        result = {"live settings": self.settings_part, "live desktop": live_desktop,
                  "live hiding": max(windows) - origin,
                  "live total": max([live_desktop] + [w - origin for w in windows])}
        time.sleep(0.5)
        origin, end_desktop, windows, _ = self.measure(lambda: run("restore", state), originals, 2, "Normal", False)
        result.update({"end settings": self.settings_part, "end desktop": end_desktop,
                       "end total": max([end_desktop] + [w - origin for w in windows])})
        return result

    def minimal_cycle(self, originals):
        """The settings alone, timed as the script is, until xfconf holds them.
        What xfdesktop shows is not awaited: the script does nothing about the
        xfdesktop that hiding its icons breaks now and then, and a broken one
        ignores the settings."""
        backdrop = {m: self.backdrop() for m in originals}
        run = self.run_reference
        self.measure(lambda: run("minimal-live", self.backdrop(), *BACKDROP_RGB, *originals),
                     backdrop, 0, None, False)
        result = {"live settings": self.settings_part}
        # xfdesktop redraws for a while after the settings; the next clock
        # should not start while it does.
        time.sleep(1.5)
        self.measure(lambda: run("minimal-restore", *["%s=%s" % pair for pair in originals.items()]),
                     originals, 2, None, False)
        result["end settings"] = self.settings_part
        return result

    def fresh_xfdesktop(self):
        """Replaces xfdesktop, as ondrala does after each End Live, and waits
        until the new one shows the pictures. Without it the two scripts' hides
        break xfdesktop and ondrala's next Go Live pays for repairing it."""
        processes.stop(processes.in_session(name="xfdesktop"))
        self.watchers.drain()
        self.desktop.spawn(["/usr/bin/xfdesktop"], "xfdesktop")
        pictures = list(self.originals.values())
        self.wait_for(lambda events: all(("root", str(n), picture) in {(e[0], e[2], e[3]) for e in events}
                                         for n, picture in enumerate(pictures)) or None)

    # --- the rest ---

    def startup(self, runs):
        """From exec to the item's registration as the watcher receives it."""
        registered = lambda ev: next((e[1] for e in ev if e[0] == "bus" and e[3] == "RegisterStatusNotifierItem"), None)
        times = []
        for _ in range(runs):
            self.watchers.drain()
            started = time.time()
            self.ondrala.start(find=False)
            try:
                times.append(registered(self.wait_for(registered)) - started)
            except Failure:
                raise Failure("no registration seen; program %s, monitors alive %s" % (
                    self.ondrala.process.poll(), [p.poll() for p in self.watchers.processes]))
            time.sleep(0.5)
            self.ondrala.stop()
        return times

    def context_switches(self, pid):
        total = 0
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        return total

    def rss_kb(self, pid):
        with open("/proc/%d/status" % pid) as f:
            return int(next(l for l in f if l.startswith("VmRSS")).split()[1])

    def thread_switches(self, pid):
        counts = {}
        for task in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                    name = f.read().strip()
                with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                    n = sum(int(l.split()[1]) for l in f if l.startswith(("voluntary_ctxt", "nonvoluntary_ctxt")))
            except OSError:
                continue
            counts[name + "/" + task] = n
        return counts

    def wakeups(self, pid, seconds):
        """Context switches per second of all the program's threads (each
        wake-up of a sleeping thread is one), and the busiest threads."""
        before = self.thread_switches(pid)
        time.sleep(seconds)
        after = self.thread_switches(pid)
        per_thread = {t: (after[t] - before.get(t, 0)) / seconds for t in after}
        busiest = sorted(((v, t.split("/")[0]) for t, v in per_thread.items() if v > 0), reverse=True)[:4]
        return "%.2f (by thread: %s)" % (sum(per_thread.values()), ", ".join("%s %.2f" % (t, v) for v, t in busiest))

    def processes_started(self, action, wait):
        """execve calls by ondrala and its children during `action`."""
        log = self.desktop.path("log", "strace.log")
        tracer = attach_strace(self.ondrala.pid, log, ["-e", "trace=execve"])
        action()
        time.sleep(wait)
        detach_strace(tracer)
        with open(log) as f:
            return [re.search(r'execve\("([^"]+)"', l).group(1) for l in f if 'execve("' in l and "= 0" in l]


def attach_strace(pid, log, options):
    """strace on `pid` and the processes it starts, writing to `log`; returns
    once the program is traced (a process has one tracer at a time)."""
    tracer = subprocess.Popen([STRACE, "-f", "-qq"] + options + ["-o", log, "-p", str(pid)],
                              stderr=subprocess.DEVNULL)

    def attached():
        if tracer.poll() is not None:
            raise Failure("strace -p %d exited with status %d" % (pid, tracer.returncode))
        with open("/proc/%d/status" % pid) as f:
            return next(int(l.split()[1]) for l in f if l.startswith("TracerPid:")) == tracer.pid
    wait_until("strace attached to %d" % pid, attached, 10)
    return tracer


def detach_strace(tracer):
    tracer.send_signal(signal.SIGINT)
    tracer.wait(timeout=10)


def summary(values):
    ms = sorted(v * 1000 for v in values)
    return "median %.1f ms, min %.1f, max %.1f, IQR %.1f-%.1f" % (
        statistics.median(ms), ms[0], ms[-1], ms[len(ms) // 4], ms[(3 * len(ms)) // 4])


def cycle_line(cycle, who, r, started, xfdesktop_changes):
    """One cycle's figures, so that an outlier can be traced to its cycle; the
    minimal script is timed for its settings only. xfdesktop's owner
    changes follow, in ms from the cycle's start."""
    def part(phase, keys):
        return "%s: %s ms" % (phase, ", ".join("%s %6.1f" % (name, r[key] * 1000)
                                               for name, key in keys if key in r))
    line = "cycle %2d %-7s %s | %s" % (
        cycle, who,
        part("Go Live", [("settings", "live settings"), ("desktop", "live desktop"),
                         ("hiding", "live hiding"), ("total", "live total")]),
        part("End Live", [("settings", "end settings"), ("desktop", "end desktop"), ("total", "end total")]))
    for stamp, old, new in xfdesktop_changes:
        line += "\n         %s owner %s -> %s at %+.1f ms" % (
            XFDESKTOP_NAME, old or "(none)", new or "(none)", (stamp - started) * 1000)
    return line


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cycles", type=int, default=10)
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "bench", "platform", "linux", "shell", "ondrala"))
    parser.add_argument("--idle-seconds", type=float, default=60)
    parser.add_argument("--keep", action="store_true", help="keep the desktop's directory (logs)")
    args = parser.parse_args()
    in_private_network()
    with VirtualDesktop(monitors=2, keep=args.keep) as desktop:
        bench = Bench(args, desktop)
        try:
            run_bench(args, bench)
        finally:
            bench.watchers.stop()
            bench.ondrala.kill()
    return 0


def run_bench(args, bench):
    pid = bench.ondrala.start().pid
    tracer = None
    if os.environ.get("BENCH_STRACE"):
        tracer = attach_strace(pid, os.environ["BENCH_STRACE"], ["-tt", "-T"])
    originals = bench.originals
    contenders = {"ondrala": bench.ondrala_cycle, "script": bench.script_cycle, "minimal": bench.minimal_cycle}
    # Not counted: ondrala renders its backdrop once, and after one round
    # every contender starts from the settings the others leave behind.
    for run_cycle in contenders.values():
        run_cycle(originals)
    bench.fresh_xfdesktop()
    results = {who: [] for who in contenders}
    for cycle in range(1, args.cycles + 1):
        for who, run_cycle in contenders.items():
            started = time.time()
            results[who].append(run_cycle(originals))
            print(cycle_line(cycle, who, results[who][-1], started, bench.watchers.xfdesktop_changes(started)),
                  flush=True)
        bench.fresh_xfdesktop()
    if tracer:
        detach_strace(tracer)  # processes_started traces next
    print("desktop-bench: %d cycles, 2 monitors, %d windows, program %s" % (args.cycles, len(bench.windows), args.program))
    labels = {"live settings": "Go Live, xfconf holds the backdrop on both monitors + icons off",
              "live desktop": "Go Live, pictures shown + icons hidden",
              "live hiding": "Go Live, windows iconified (ondrala: after its 1.5 s; script: from its start)",
              "live total": "Go Live, desktop ready (ondrala: without the 1.5 s)",
              "end settings": "End Live, xfconf holds the pictures again + icons on",
              "end desktop": "End Live, pictures shown + icons back",
              "end total": "End Live, desktop ready (windows restored too)"}
    for who in contenders:
        for key, label in labels.items():
            if key in results[who][0]:
                print("%-7s %-78s %s" % (who, label, summary([r[key] for r in results[who]])))
    ratios = [("script", key) for key in ("live settings", "live total", "end settings", "end total")]
    ratios += [("minimal", key) for key in ("live settings", "end settings")]
    for who, key in ratios:
        o = statistics.median(r[key] for r in results["ondrala"])
        other = statistics.median(r[key] for r in results[who])
        print("ratio %s/ondrala, %s: %.2f" % (who, labels[key], other / o))
    # The goal for the settings part, per direction: median <= 20 ms, at
    # least 8x the minimal script's median, slowest cycle <= 2x the median.
    for key, direction in (("live settings", "Go Live"), ("end settings", "End Live")):
        mine = [r[key] * 1000 for r in results["ondrala"]]
        median, slowest = statistics.median(mine), max(mine)
        minimal = statistics.median(r[key] * 1000 for r in results["minimal"])
        print("settings held, %-8s: ondrala median %.1f ms, max %.1f ms (%.2fx median); "
              "minimal script median %.1f ms; ratio %.2f; goal %s" % (
                  direction, median, slowest, slowest / median, minimal, minimal / median,
                  "met" if median <= 20 and minimal / median >= 8 and slowest <= 2 * median else "not met"))
    print("xfconf D-Bus calls by ondrala per Go Live: %s; per End Live: %s" % (
        sorted({r["live calls"] for r in results["ondrala"]}), sorted({r["end calls"] for r in results["ondrala"]})))
    print("processes started by ondrala, Go Live: %s" % bench.processes_started(
        lambda: bench.ondrala.click(OFF_LABEL), 3.0))
    print("processes started by ondrala, End Live: %s" % bench.processes_started(
        lambda: bench.ondrala.click(LIVE_LABEL), 4.0))
    wait_until("off air", lambda: not bench.ondrala.is_live_in_menu(), 20)
    bench.ondrala.stop()
    startup = bench.startup(10)
    print("start-up, exec to item registered with the watcher: %s" % summary(startup))
    pid = bench.ondrala.start().pid
    time.sleep(3)
    print("resident memory after start: %.1f MB" % (bench.rss_kb(pid) / 1024))
    print("wake-ups per second, not live: %s" % bench.wakeups(pid, args.idle_seconds))
    bench.ondrala.click(OFF_LABEL)
    time.sleep(3)
    print("wake-ups per second, live and blinking: %s" % bench.wakeups(pid, args.idle_seconds))
    print("resident memory live: %.1f MB" % (bench.rss_kb(pid) / 1024))
    bench.ondrala.click(LIVE_LABEL)
    wait_until("off air", lambda: not os.path.exists(state_file()), 20)


if __name__ == "__main__":
    sys.exit(main())
