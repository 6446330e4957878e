"""A plain GTK 3 window for tests: a user's application, native on Wayland
when run with GDK_BACKEND=wayland. Run with the system's python3 (python3-gi):

    /usr/bin/python3 -m ondrala_testing.gtk_window TITLE [APP_ID]

APP_ID becomes the window's Wayland app id (and X11 class): the desktop
entry a window manager names the window's application by. Prints "shown"
once the window is mapped; ends on SIGTERM.
"""
import signal
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    if len(argv) == 3:
        GLib.set_prgname(argv[2])
    window = Gtk.Window(title=argv[1])
    window.set_default_size(320, 200)
    window.add(Gtk.Label(label=argv[1]))
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: print("shown", flush=True))
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
