#!/usr/bin/env bash
# Where a blinking item's involuntary context switches come from. Run inside a
# desktop session (it goes live with the program's own command line):
#
#   PYTHONPATH=tests/pylib python3 -m ondrala_testing.virtual_desktop run --monitors 2 -- \
#       bash bench/preemptions.sh build/release/platform/linux/shell/ondrala
#
# Prints, for 10 s of blinking, the voluntary and nonvoluntary switches of all
# the program's threads and, with perf, over another 10 s, which processes
# took the CPU from it while it could still run. Then, as an experiment on this session only, the
# same 10 s with the session's bus daemon in SCHED_BATCH, a policy whose
# wake-ups never preempt: what is left is the program's own.
# With --own-policy, first what the program could set for itself without
# touching the session: its own threads in SCHED_BATCH, then a 0.1 ms and a
# 20 ms scheduler slice (sched_setattr's sched_runtime, Linux 6.12 and later).
# Needs root (perf, chrt on the bus daemon).
set -euo pipefail
program=${1:?usage: preemptions.sh PROGRAM [--own-policy]}
own_policy=${2:-}
seconds=10

"$program" >/dev/null 2>&1 &
pid=$!
trap '"$program" end-live >/dev/null 2>&1 || true; kill $pid 2>/dev/null || true' EXIT
sleep 4
"$program" go-live
sleep 15 # past the hiding, the checks after the step and the step's own work

switches() { # voluntary nonvoluntary, summed over the program's threads
    cat /proc/"$pid"/task/*/status | awk '
        /^voluntary_ctxt_switches/ { v += $2 }
        /^nonvoluntary_ctxt_switches/ { n += $2 }
        END { print v, n }'
}
measure() {
    local before after
    read -r -a before < <(switches)
    sleep "$seconds"
    read -r -a after < <(switches)
    echo "$1: $((after[0] - before[0])) voluntary + $((after[1] - before[1])) nonvoluntary in ${seconds} s"
}

measure "blinking"
if command -v perf >/dev/null; then
    # A second 10 s, traced: perf's own work shows in the counts above, not here.
    data=$(mktemp)
    perf record -q -o "$data" -e sched:sched_switch -a -- sleep "$seconds" 2>/dev/null
    echo "switched out while runnable in the next ${seconds} s, by the process that ran next:"
    perf script -i "$data" 2>/dev/null |
        awk -v pid="$pid" '/sched_switch/ && /prev_state=R/ && $0 ~ "prev_pid=" pid " " {
            sub(/.*next_comm=/, ""); print $1 }' | sort | uniq -c | sort -rn
    rm -f "$data"
fi

# sched_setattr for every thread of PID: SCHED_OTHER with a slice of NS.
own_slice() {
    python3 - "$1" "$2" <<'PY'
import ctypes, os, struct, sys
pid, slice_ns = int(sys.argv[1]), int(sys.argv[2])
libc = ctypes.CDLL(None, use_errno=True)
SYS_sched_setattr = 314  # x86_64
for tid in os.listdir("/proc/%d/task" % pid):
    # size, policy, flags, nice, priority, runtime, deadline, period
    attr = ctypes.create_string_buffer(struct.pack("IIQiIQQQ", 48, 0, 0, 0, 0, slice_ns, 0, 0))
    if libc.syscall(SYS_sched_setattr, int(tid), attr, 0) != 0:
        sys.exit("sched_setattr(%s): errno %d" % (tid, ctypes.get_errno()))
PY
}
if [[ $own_policy == --own-policy ]]; then
    chrt -a --batch -p 0 "$pid"
    measure "blinking, the program's own threads in SCHED_BATCH"
    chrt -a --other -p 0 "$pid"
    for ns in 100000 20000000; do
        own_slice "$pid" "$ns"
        measure "blinking, the program's own slice $((ns / 1000)) us"
    done
    own_slice "$pid" 0 # back to the default slice
fi

bus=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.DBus |
    tr -dc '0-9 ' | awk '{ print $NF }')
chrt --batch -p 0 "$bus"
measure "blinking, the bus daemon (pid $bus) in SCHED_BATCH"
