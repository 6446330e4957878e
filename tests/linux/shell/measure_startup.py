#!/usr/bin/env python3
"""Prints how long ondrala takes from exec until the panel's
StatusNotifierWatcher lists its item, and its resident memory once started.

Usage (a virtual desktop of its own, a Release build for figures that mean
something):
  scripts/virtual-desktop.sh run -- python3 tests/linux/shell/measure_startup.py \\
      build/release/platform/linux/shell/ondrala [RUNS]
Run it from inside a real desktop session the same way, without the harness.
"""
import os
import statistics
import subprocess
import sys
import threading
import time


def measure_once(program):
    monitor = subprocess.Popen(
        ["gdbus", "monitor", "--session", "-d", "org.kde.StatusNotifierWatcher"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    registered = threading.Event()

    def read():
        for line in monitor.stdout:
            if "StatusNotifierItemRegistered" in line:
                registered.set()

    threading.Thread(target=read, daemon=True).start()
    time.sleep(0.5)  # the monitor subscribes before it prints anything
    start = time.monotonic()
    process = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        if not registered.wait(20):
            raise SystemExit("ondrala never registered its item")
        to_icon = time.monotonic() - start
        time.sleep(2.0)  # settled: the first redraw and the menu export are done
        with open("/proc/%d/status" % process.pid) as f:
            rss_kb = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
        return to_icon, rss_kb
    finally:
        process.terminate()
        process.wait()
        monitor.terminate()
        monitor.wait()


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    results = [measure_once(program) for _ in range(runs)]
    times = [t * 1000 for t, _ in results]
    rss = [r / 1024 for _, r in results]
    print("start to icon: median %.0f ms (min %.0f, max %.0f) over %d runs"
          % (statistics.median(times), min(times), max(times), runs))
    print("resident memory after start: median %.1f MB (min %.1f, max %.1f)"
          % (statistics.median(rss), min(rss), max(rss)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
