#!/usr/bin/env bash
# Shows Ondrala at work where there is no desktop session (a server, a
# container): starts a virtual XFCE desktop with two monitors, runs Ondrala
# through one Go Live and one End Live, and leaves screenshots from before,
# while live and after, printing their paths.
#
# Usage: scripts/headless-demo.sh [PROGRAM] [OUTPUT-DIR]
#   PROGRAM     the ondrala executable (default: build/release/platform/linux/shell/ondrala, as scripts/run.sh builds it)
#   OUTPUT-DIR  where the screenshots go (default: a new directory in /tmp)
# When something fails, the message names the log to read, and the virtual
# desktop's directory with its logs is kept.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$here/build/release/platform/linux/shell/ondrala}
out=${2:-$(mktemp -d /tmp/ondrala-demo.XXXXXX)}
[[ -x $program ]] || { echo "headless-demo: no program at $program; build it first" >&2; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
mkdir -p "$out"
out=$(cd "$out" && pwd)

export PYTHONPATH="$here/tests/pylib${PYTHONPATH:+:$PYTHONPATH}"
driver=(/usr/bin/python3 -m ondrala_testing.virtual_desktop run --monitors 2 --
    /usr/bin/python3 "$here/tests/e2e/live_desktop_e2e.py" "$program" demo)
export ONDRALA_DEMO_DIR="$out"
echo "Starting a virtual desktop and going live once (about half a minute)..."
# Going live opens OBS Studio, which tries to reach the internet: without a
# network namespace of our own (it needs root) a stand-in takes its place.
if /usr/bin/unshare -n /bin/true 2>/dev/null; then
    /usr/bin/unshare -n -- "${driver[@]}"
else
    echo "(no network namespace available: OBS Studio is left out)"
    ONDRALA_DEMO_STAND_IN_OBS=1 "${driver[@]}"
fi
echo "Screenshots are in $out"
