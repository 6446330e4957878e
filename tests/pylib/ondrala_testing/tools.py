"""The desktop's command-line tools, started by absolute path with an argument
list (never through a shell) in the process's environment."""

import subprocess

from .waiting import Failure

GDBUS = "/usr/bin/gdbus"
XFCONF_QUERY = "/usr/bin/xfconf-query"
XPROP = "/usr/bin/xprop"
XWININFO = "/usr/bin/xwininfo"
XDOTOOL = "/usr/bin/xdotool"
XRANDR = "/usr/bin/xrandr"
WMCTRL = "/usr/bin/wmctrl"
IMPORT = "/usr/bin/import"
CONVERT = "/usr/bin/convert"
COMPARE = "/usr/bin/compare"
TESSERACT = "/usr/bin/tesseract"
GSETTINGS = "/usr/bin/gsettings"
XSET = "/usr/bin/xset"
NOTIFY_SEND = "/usr/bin/notify-send"


def run(argv, check=False, timeout=60, env=None):
    """The tool's standard output, stripped; None when it fails, or Failure
    with its error output when `check` is set."""
    result = subprocess.run([str(a) for a in argv], capture_output=True, text=True,
                            timeout=timeout, env=env)
    if result.returncode != 0:
        if check:
            raise Failure("%s failed (%d): %s" % (" ".join(map(str, argv)), result.returncode,
                                                  result.stderr.strip()))
        return None
    return result.stdout.strip()
