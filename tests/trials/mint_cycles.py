#!/usr/bin/env python3
"""Go Live and End Live many times in a row on Cinnamon or MATE, through the
tray, every check of the lane's each time (the backdrop on both outputs by
pixels, the icons gone, an xterm hidden, silence and keep-awake, then the
picture, the icons, the xterm and every dconf setting back); every fifth
cycle the program is killed while live and started again before End Live.

Usage: mint_cycles.py PROGRAM [--cycles N]
Run inside `python3 -m ondrala_testing.mint_desktop run --desktop cinnamon|mate`
(tests/pylib on PYTHONPATH). Prints one line per cycle and a summary; the exit
status is 1 if any cycle failed. A trial, not a test: it runs outside CI
(ctest -L trial with ONDRALA_TRIALS=ON).
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from ondrala_testing import Failure  # noqa: E402
from ondrala_testing.program import stop_started, use_stand_in_for_obs  # noqa: E402
from mint_e2e import Run, dconf_dumps, open_xterm  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--cycles", type=int, default=20)
    args = parser.parse_args()
    use_stand_in_for_obs()
    started = []
    failed = 0
    try:
        test = Run(args.program, started)
        window = open_xterm(started)
        before = dconf_dumps(test.desktop)
        ondrala = test.start_ondrala()
        for number in range(1, args.cycles + 1):
            crash = number % 5 == 0
            began = time.monotonic()
            try:
                ondrala = test.live_then_back(ondrala, window, before,
                                              "cycle %d" % number, crash=crash)
                print("cycle %d%s: ok in %.1f s" % (number, " (killed while live)" if crash
                                                     else "", time.monotonic() - began),
                      flush=True)
            except Failure as failure:
                failed += 1
                print("cycle %d: FAILED: %s" % (number, failure), flush=True)
                # Put the desktop back before the next cycle, if the program can.
                if not ondrala.running():
                    ondrala = test.start_ondrala()
                if ondrala.is_live_in_menu():
                    ondrala.end_live()
                    time.sleep(3)
    finally:
        for process in reversed(started):
            stop_started(process)
    print("%d of %d cycles failed" % (failed, args.cycles))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
