"""What differs between the KDE Plasma sessions the tests drive: Plasma 5.27
(Debian 12) and Plasma 6 (Debian 13), by the Qt the installed plasmashell
is built on (Plasma 5 is Qt 5's, Plasma 6 Qt 6's).

    version = plasma_version.installed()
    version.major, version.qdbus, version.script_path(ident), ...

Everything else of Plasma's that the tests use (plasmashell's scripting and
its containments, the notification and screen-saver services, DBusMenu) is
the same in both.
"""

import functools
import os
import re

from .waiting import Failure

PLASMASHELL = "/usr/bin/plasmashell"


class PlasmaVersion:
    def __init__(self, major):
        self.major = major
        six = major >= 6
        # qdbus passes a script's text as it is (gdbus would read it as
        # GVariant text); Qt 6's is qdbus6, Qt 5's the qtchooser wrapper.
        self.qdbus = "/usr/bin/qdbus6" if six else "/usr/bin/qdbus"
        self.qdbus_env = {} if six else {"QT_SELECT": "qt5"}
        # The daemon that keeps the status notifier items' list.
        self.kded = "kded6" if six else "kded5"
        # Who may own org.kde.StatusNotifierWatcher: in 5.27 plasmashell
        # takes it when kded5 has not, in 6 only kded6 does.
        self.tray_watchers = ("kded6",) if six else ("kded5", "plasmashell")
        # KWin scripting's window list and focus.
        self.window_list = "workspace.windowList()" if six else "workspace.clientList()"
        self.active_window = "workspace.activeWindow" if six else "workspace.activeClient"
        # Plasma 6's D-Bus-activated services (kactivitymanagerd among them,
        # without which plasmashell shows no desktop) need the session's
        # display variables in the bus's activation environment.
        self.needs_activation_environment = six
        # KWin 6.3 --virtual has no OpenGL here, so no screenshot effect:
        # spectacle cannot take one. KWin nested in an X server (Xvfb)
        # draws its outputs as X windows, which that server shows whole.
        self.nested_for_screenshots = six

    def script_path(self, ident):
        """The object path of a script KWin's Scripting.loadScript loaded."""
        return "/Scripting/Script%d" % ident if self.major >= 6 else "/%d" % ident

    def __repr__(self):
        return "PlasmaVersion(%d)" % self.major


def qt_major(binary):
    """The major version of the Qt library a program links (the name of
    its Qt Core library in its dynamic section), or None."""
    with open(binary, "rb") as f:
        data = f.read()
    found = set(re.findall(rb"libQt(\d)Core\.so\.\d", data))
    return int(found.pop()) if len(found) == 1 else None


@functools.lru_cache(maxsize=None)
def installed():
    """The installed Plasma's version. Read from plasmashell's binary, not
    asked: `plasmashell --version` needs a display (Plasma 6's crashes
    without one and starts its crash dialog), and kwin_wayland does not
    start at all where its file capabilities are not allowed."""
    if not os.path.exists(PLASMASHELL):
        raise Failure("no plasmashell here (%s)" % PLASMASHELL)
    major = qt_major(PLASMASHELL)
    if major is None:
        raise Failure("%s links no single Qt Core library" % PLASMASHELL)
    return PlasmaVersion(major)
