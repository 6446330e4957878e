"""A virtual XFCE desktop for tests, the bench and the demo: an X server, a
private session bus and home, xfwm4, xfdesktop and xfce4-panel.

    python3 -m ondrala_testing.virtual_desktop start DIR [--monitors 1|2]
        Starts the desktop with everything kept under DIR and writes shell
        `export` lines for its environment to DIR/env. One monitor: Xvfb,
        whose only monitor xfdesktop calls "screen". Two: Xorg with the dummy
        driver and the outputs DUMMY0 and DUMMY1 (960x1080 each, side by side).
    python3 -m ondrala_testing.virtual_desktop stop DIR
        Stops everything the desktop started, bus-activated services and
        programs started in the session included.
    python3 -m ondrala_testing.virtual_desktop run [--monitors 1|2] [--keep] -- CMD...
        Starts a desktop in a temporary directory, runs CMD in its environment,
        stops it and exits with CMD's status. The directory is removed unless
        --keep is given or something failed: then its path is printed, and
        its logs are in DIR/log.

From Python: `with VirtualDesktop(monitors=2) as desktop:` starts one and makes
its environment this process's until the block ends.

Run it under `unshare -n` to keep what runs in the desktop off the network:
X and the session bus use sockets in the file system, which work there.
"""

import os
import sys
import time

from . import x_display
from .session_base import (FOREIGN_VARIABLES, READY_TIMEOUT, TAKES_VALUE, DesktopSession,
                           desktop_main, write_file)
from .tools import XPROP, run
from .waiting import Failure


# A panel with only the tray, so that no first-start dialog asks which panel
# layout to use and status items have a host.
PANEL_CONFIG = """\
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
"""


class VirtualDesktop(DesktopSession):
    NAME = "virtual-desktop"
    SESSION_VARIABLES = ["DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_CONFIG_HOME",
                         "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                         "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE"]

    def __init__(self, directory=None, monitors=1, keep=False):
        if monitors not in (1, 2):
            raise Failure("a virtual desktop has 1 or 2 monitors, not %r" % (monitors,))
        super().__init__(directory, monitors=monitors, keep=keep)

    def monitor_names(self):
        """xfdesktop's names of the monitors, left to right."""
        return ["DUMMY0", "DUMMY1"] if self.monitors == 2 else ["screen"]

    # --- starting ---

    def _prepare(self):
        self.make_directories(("log", "home/Desktop", "config", "data", "cache", "runtime"))
        self.make_environment(
            FOREIGN_VARIABLES, HOME=self.path("home"), XDG_CONFIG_HOME=self.path("config"),
            XDG_DATA_HOME=self.path("data"), XDG_CACHE_HOME=self.path("cache"),
            XDG_RUNTIME_DIR=self.path("runtime"), XDG_CURRENT_DESKTOP="XFCE",
            XDG_SESSION_TYPE="x11")
        xfconf = self.path("config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(xfconf, exist_ok=True)
        write_file(os.path.join(xfconf, "xfce4-panel.xml"), PANEL_CONFIG)
        write_file(self.path("home", "Desktop", "notes.txt"), "A file on the desktop.\n")

    def _launch(self):
        self.env["DISPLAY"] = ":%d" % x_display.start_x_server(self, self.monitors == 2)
        if self.monitors == 2:
            x_display.arrange_two_monitors(self)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.start_session_bus()
        self.write_env_file(["WAYLAND_DISPLAY", "SESSION_MANAGER"])
        self.spawn(["/usr/bin/xfwm4", "--compositor=off"], "xfwm4")
        self.spawn(["/usr/bin/xfdesktop"], "xfdesktop")
        self.spawn(["/usr/bin/xfce4-panel"], "xfce4-panel")
        self._wait("xfdesktop did not come up (see %s)" % self.log("xfdesktop"),
                   self._desktop_ready)
        self._wait("the panel's tray did not come up (see %s)" % self.log("xfce4-panel"),
                   self.tray_host_registered)

    def _wait(self, message, ready):
        deadline = time.monotonic() + READY_TIMEOUT
        while not ready():
            if time.monotonic() > deadline:
                raise Failure(message)
            time.sleep(0.05)

    def _desktop_ready(self):
        """xfdesktop has its window and has drawn a picture on every monitor
        (it names monitor K's picture in the root property XFDESKTOP_IMAGE_FILE_K)."""
        root = run([XPROP, "-root", "XFCE_DESKTOP_WINDOW", "XFDESKTOP_IMAGE_FILE_0",
                    "XFDESKTOP_IMAGE_FILE_%d" % (self.monitors - 1)], env=self.env) or ""
        return "window id" in root and "not found" not in root and "no such atom" not in root

    # --- stopping ---

    def stop(self):
        """Stops the programs of the session, then the desktop itself in
        reverse order of starting, the X server last, and gives its display
        number back."""
        super().stop()
        x_display.release_claim(self)


USAGE = ("usage: virtual_desktop start DIR [--monitors 1|2] | stop DIR | "
         "run [--monitors 1|2] [--keep] -- CMD...")


def main(argv):
    def make_desktop(place, monitors="1", keep=False):
        return VirtualDesktop(place, monitors=int(monitors) if monitors in ("1", "2") else monitors,
                              keep=keep)

    return desktop_main(argv, {"--monitors": ("monitors", TAKES_VALUE)}, make_desktop,
                        "virtual-desktop", USAGE)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
