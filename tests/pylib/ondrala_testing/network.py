"""A private network namespace for a driver that starts its own desktops."""

import os
import signal
import subprocess
import sys

UNSHARE = "/usr/bin/unshare"


def in_private_network():
    """Re-executes this script under `unshare -n` once, so that the X server,
    the clients and anything the program opens share one network namespace
    with loopback only (X's abstract socket is per namespace). Without the
    right to do so it says so and carries on in this one."""
    # A terminated run still stops its desktop (callers clean up in `finally`).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if os.environ.get("ONDRALA_PRIVATE_NETWORK") == "1":
        return
    os.environ["ONDRALA_PRIVATE_NETWORK"] = "1"
    if os.path.exists(UNSHARE):
        if subprocess.run([UNSHARE, "-n", "/bin/true"], capture_output=True).returncode == 0:
            os.execv(UNSHARE, [UNSHARE, "-n", sys.executable] + sys.argv)
    print("note: no private network namespace (needs root); running in this one", file=sys.stderr)
