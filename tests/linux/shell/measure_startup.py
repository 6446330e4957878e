#!/usr/bin/env python3
"""Prints how long ondrala takes from exec until the panel's
StatusNotifierWatcher lists its item, and its resident memory once started.

Usage (a virtual desktop of its own, a Release build for figures that mean
something):
  PYTHONPATH=tests/pylib python3 -m ondrala_testing.virtual_desktop run -- \\
      python3 tests/linux/shell/measure_startup.py build/release/platform/linux/shell/ondrala [RUNS]
Run it from inside a real desktop session the same way, without the virtual desktop.
"""
import os
import statistics
import subprocess
import sys
import time

from ondrala_testing.bus import SignalWatch


def measure_once(program):
    watch = SignalWatch("org.kde.StatusNotifierWatcher")
    start = time.monotonic()
    process = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        registered = watch.wait_for("StatusNotifierItemRegistered", start, timeout=20)[0]
        to_icon = registered - start
        time.sleep(2.0)  # settled: the first redraw and the menu export are done
        with open("/proc/%d/status" % process.pid) as f:
            rss_kb = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
        return to_icon, rss_kb
    finally:
        process.terminate()
        process.wait()
        watch.stop()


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
