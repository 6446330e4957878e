"""What the end-to-end tests, the fault trials, the bench and the headless demo
need to drive Ondrala on a real (virtual) XFCE desktop and to read the desktop
back, in one place:

  session_base     what every desktop session shares: its folder, environment,
                   programs, session bus and start/stop/run command line
  x_display        X display numbers claimed, X servers started, displays given back
  virtual_desktop  the XFCE desktop itself: start, stop, run a command in it
  waiting          check, wait_until and the Failure they raise
  tools            running the desktop's command-line tools
  processes        the processes of one desktop session, stopped by PID
  gvariant         gdbus's text output as Python values
  bus              D-Bus calls, properties, name owners and signal watches over gdbus
  tray             StatusNotifierItems and their DBusMenu menus
  program          the ondrala program, started and found as the panel finds it
  xfconf           XFCE's settings
  windows          X windows: the managed list, WM_STATE, names, frames
  screen           screenshots, pixels, comparisons and OCR
  network          a private network namespace for a driver
  plasma_desktop   a headless KDE Plasma session (kwin_wayland, plasmashell)
  plasma           Plasma read back: scripting, containments, appletsrc, screenshots
  gnome_desktop    a headless GNOME Shell session (two virtual monitors, its extensions)
  gtk_window       a plain GTK 3 window of the user's, native on Wayland
  obs              the real OBS Studio with a seeded configuration, and a client
  x_screensaver    the X server's screen saver state
  screensaver_stand_in  stand-in inhibit services on the session bus

Everything reads the desktop of the process's environment (DISPLAY and the
session bus), which is the desktop's inside `virtual_desktop run` and inside
`with VirtualDesktop(...)`. Put this folder's parent on PYTHONPATH to use it.
"""

from .waiting import Failure, check, wait_until  # noqa: F401
