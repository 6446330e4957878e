#!/usr/bin/env python3
"""Counts how often ondrala wakes up in three states: not live; live and
blinking; live with the blink off. Prints the three figures.

    python3 -m ondrala_testing.virtual_desktop run --monitors 2 -- \\
        python3 bench/wakeups.py build/test/platform/linux/shell/ondrala [--seconds S]

(PYTHONPATH=tests/pylib for the first line; the script finds the library
itself.) A wake-up is a context switch of any of the program's threads: the
sum of voluntary and nonvoluntary switches in /proc/PID/task/*/status, read
before and after a quiet stretch of S seconds (10 by default). Each figure
comes with the threads that woke, by name, so that a new source of wake-ups
can be traced. It is a benchmark: it prints, it asserts nothing about speed.

The program runs with its default preferences (Follow OBS off, so the OBS
link is not started) and the stand-in OBS Studio that starts nothing;
`--follow-obs` switches Follow OBS on (streaming), to count the link waiting
for an OBS that never comes. Each state is given a few seconds to settle (the
desktop upkeep after Go Live, the hiding of windows) before it is counted.
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "pylib"))

from ondrala_testing import wait_until  # noqa: E402
from ondrala_testing.program import Ondrala, use_stand_in_for_obs, write_preferences  # noqa: E402

BLINK_LABEL = "Blink Red When Live"


def thread_switches(pid):
    """(voluntary, nonvoluntary) context switches so far of each of the
    process's threads, by "name/tid"; a thread that ended meanwhile is left
    out."""
    counts = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                name = f.read().strip()
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            counts[name + "/" + task] = (int(fields["voluntary_ctxt_switches"]),
                                         int(fields["nonvoluntary_ctxt_switches"]))
        except (OSError, KeyError):
            continue
    return counts


def wakeups(pid, seconds):
    """The switches of each thread over `seconds`, as {thread: (voluntary,
    nonvoluntary)}; threads started within the stretch count from zero."""
    before = thread_switches(pid)
    time.sleep(seconds)
    after = thread_switches(pid)
    return {t: tuple(n - b for n, b in zip(counts, before.get(t, (0, 0))))
            for t, counts in after.items()}


def report(state, seconds, per_thread):
    """One line: the total, which is the figure, then the split. A thread
    that sleeps and is woken switches voluntarily; nonvoluntary switches are
    the scheduler preempting a thread that ran (more of them on a busy
    machine)."""
    voluntary = sum(v for v, _ in per_thread.values())
    preempted = sum(n for _, n in per_thread.values())
    total = voluntary + preempted
    threads = ", ".join("%s %d+%d" % (t.split("/")[0], v, n)
                        for t, (v, n) in sorted(per_thread.items(), key=lambda kv: -sum(kv[1]))
                        if v + n) or "none"
    print("%-16s %4d in %g s (%.2f/s): %d voluntary + %d nonvoluntary; by thread: %s"
          % (state, total, seconds, total / seconds, voluntary, preempted, threads), flush=True)


def blink_checked(ondrala):
    """The tick beside "Blink Red When Live" in the exported menu (1 or 0)."""
    for _, props, _ in ondrala.menu.layout()[2]:
        if props.get("label") == BLINK_LABEL:
            return props.get("toggle-state")
    return None


def set_blink(ondrala, on):
    if blink_checked(ondrala) != int(on):
        ondrala.click(BLINK_LABEL)
    wait_until("blink %s in the menu" % ("on" if on else "off"),
               lambda: blink_checked(ondrala) == int(on), 10)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--follow-obs", action="store_true",
                        help="with Follow OBS on (streaming) and no OBS running")
    parser.add_argument("--settle", type=float, default=5,
                        help="seconds after each change before counting")
    args = parser.parse_args()
    use_stand_in_for_obs()
    if args.follow_obs:
        write_preferences(followOBS="stream")
    ondrala = Ondrala(args.program).start()
    try:
        pid = ondrala.pid
        time.sleep(args.settle)
        report("not live", args.seconds, wakeups(pid, args.seconds))

        set_blink(ondrala, True)
        ondrala.go_live()
        time.sleep(args.settle)
        report("live, blinking", args.seconds, wakeups(pid, args.seconds))

        set_blink(ondrala, False)
        time.sleep(args.settle)
        report("live, blink off", args.seconds, wakeups(pid, args.seconds))
        print("threads now: %s" % ", ".join(t.split("/")[0] for t in sorted(thread_switches(pid))),
              flush=True)

        set_blink(ondrala, True)  # the preference as it was
        ondrala.end_live()
        wait_until("the desktop restored", lambda: not ondrala.is_live_in_menu(), 20)
    finally:
        ondrala.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
