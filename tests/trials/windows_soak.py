#!/usr/bin/env python3
"""Other windows hidden at every Go Live on a busy machine, on KDE Plasma.

Usage: windows_soak.py PROGRAM [--cycles N] [--busy N]
Run inside `python3 -m ondrala_testing.plasma_desktop run` (tests/pylib on
PYTHONPATH). An Xwayland xterm and a native Wayland window are open; the
machine is kept busy by N processes that only spin (default: one per core);
then N Go Live / End Live cycles (default 50) through the tray. Each Go Live
must minimise both windows without an alert, each End Live show them again.
Prints one line per cycle and a summary; the exit status is 1 if any cycle
failed. A trial, not a test: it runs outside CI (ctest -L trial with
ONDRALA_TRIALS=ON).
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from ondrala_testing import Failure, wait_until  # noqa: E402
from ondrala_testing.program import Ondrala, use_stand_in_for_obs  # noqa: E402
from plasma_e2e import GtkWindow, XTerm  # noqa: E402

ALERT = "Couldn't hide the other applications"


def spinners(count):
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"],
                             stdin=subprocess.DEVNULL, start_new_session=True)
            for _ in range(count)]


def cycle(ondrala, term, native, number):
    """One Go Live and End Live; the reason it failed, or None."""
    seen = len(ondrala.output())
    started = time.monotonic()
    ondrala.go_live()
    try:
        wait_until("both windows minimised", lambda: (
            term.minimised()[1] and native.kwin()["minimized"]), timeout=15)
    except Failure as failure:
        return "not hidden: %s; the program said: %s" % (failure, ondrala.output()[seen:][-600:])
    hidden = time.monotonic() - started
    if ALERT in ondrala.output()[seen:]:
        return "hidden, but an alert was shown: " + ondrala.output()[seen:][-600:]
    ondrala.end_live()
    try:
        wait_until("both windows shown", lambda: (
            not term.minimised()[1] and not native.kwin()["minimized"]), timeout=15)
    except Failure as failure:
        return "not shown again: %s" % failure
    print("cycle %d: hidden %.1f s after the click" % (number, hidden), flush=True)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--cycles", type=int, default=50)
    parser.add_argument("--busy", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()

    use_stand_in_for_obs()
    started = []
    failures = []
    try:
        term = XTerm()
        started.append(term)
        term.wait_for_window()
        native = GtkWindow("native-wayland")
        started.append(native)
        native.wait_for_window()
        ondrala = Ondrala(args.program, extra_env={"QT_QPA_PLATFORM": "wayland"}).start()
        started.append(ondrala)
        load = spinners(args.busy)
        try:
            for number in range(1, args.cycles + 1):
                why = cycle(ondrala, term, native, number)
                if why:
                    print("cycle %d FAILED: %s" % (number, why), flush=True)
                    failures.append(number)
                    if ondrala.is_live_in_menu():
                        ondrala.end_live()
        finally:
            for spinner in load:
                spinner.kill()
                spinner.wait()
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        for process in reversed(started):
            process.stop()
    print("%d of %d Go Lives hid every window (%d busy processes)"
          % (args.cycles - len(failures), args.cycles, args.busy))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
