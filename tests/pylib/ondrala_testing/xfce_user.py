"""The user's own XFCE desktop on the two-monitor virtual desktop (DUMMY0 and
DUMMY1), as the XFCE drivers set it before going live and check it after:
their pictures, what xfdesktop shows, every setting of the desktop's channel
back as it was, and where the program keeps its backdrop."""

import os

from . import windows, xfconf
from .program import restore_journal, state_file, support_dir
from .waiting import Failure, check, wait_until

TEAL = "/usr/share/backgrounds/xfce/xfce-teal.jpg"
STRIPES = "/usr/share/backgrounds/xfce/xfce-stripes.png"
BLUE = "/usr/share/backgrounds/xfce/xfce-blue.jpg"
# What xfdesktop shows on DUMMY0 and DUMMY1 of the user's desktop.
USERS_PICTURES = [TEAL, STRIPES]


def one_picture_per_monitor():
    xfconf.set_pictures({"DUMMY0": TEAL, "DUMMY1": STRIPES}, style=5)


def set_users_desktop(set_pictures=one_picture_per_monitor):
    """The user's desktop: their pictures (by `set_pictures`, which shows
    USERS_PICTURES on the current workspace) and minimised-window icons.
    Waits until xfdesktop shows them; the channel's settings, to compare
    with afterwards."""
    set_pictures()
    xfconf.set("/desktop-icons/style", "int", "1")
    wait_until("the user's pictures", lambda: shown() == USERS_PICTURES, timeout=15)
    return xfconf.snapshot()


def shown():
    """The pictures xfdesktop has loaded on DUMMY0 and DUMMY1."""
    return [windows.root_property("XFDESKTOP_IMAGE_FILE_%d" % n) for n in (0, 1)]


def backdrop():
    """The picture the program shows while live."""
    return os.path.join(support_dir(), "backdrop-2B2B2B.png")


def check_users_desktop(before, what, pictures_shown=False):
    """Every setting as in `before`, nothing of the live session left on
    disk, and (with `pictures_shown`) xfdesktop showing the user's pictures
    again; `what` begins the messages."""
    def differences():
        now = xfconf.snapshot()
        return {k: (before.get(k), now.get(k)) for k in set(before) | set(now)
                if before.get(k) != now.get(k)}
    try:
        wait_until(what + ": every setting as the user had it", lambda: not differences(),
                   timeout=10)
    except Failure:
        raise Failure("%s: settings differ (before, after): %r" % (what, differences()))
    check(not os.path.exists(state_file()), what + ": the state file is still there")
    check(not os.path.exists(restore_journal()), what + ": the restore journal is still there")
    if pictures_shown:
        wait_until(what + ": xfdesktop showing the user's pictures",
                   lambda: shown() == USERS_PICTURES, timeout=15)
