"""A stand-in org.freedesktop.ScreenSaver on the session bus, as light-locker
and KDE offer it: Inhibit(application, reason) answers a cookie, UnInhibit
gives it back, and a caller's inhibitors go when its bus connection closes.
Only the inhibit part (xfce4-power-manager, the real owner of an inhibit
service on XFCE, crashes without DPMS and a system bus).

Run: python3 -m ondrala_testing.screensaver_stand_in
It prints "ready" once it owns the name. ListInhibitors() -> a(uss) gives
(cookie, application, caller) for the tests to read.
"""

import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.ScreenSaver"
PATHS = ("/org/freedesktop/ScreenSaver", "/ScreenSaver")
INTERFACE = """
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit">
      <arg type="s" name="application" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="UnInhibit">
      <arg type="u" name="cookie" direction="in"/>
    </method>
    <method name="ListInhibitors">
      <arg type="a(uss)" name="inhibitors" direction="out"/>
    </method>
  </interface>
</node>
"""


class StandIn:
    def __init__(self):
        self.next_cookie = 1
        self.inhibitors = {}  # cookie -> (application, caller)

    def call(self, connection, sender, path, interface, method, args, invocation):
        if method == "Inhibit":
            cookie = self.next_cookie
            self.next_cookie += 1
            self.inhibitors[cookie] = (args[0], sender)
            invocation.return_value(GLib.Variant("(u)", (cookie,)))
        elif method == "UnInhibit":
            self.inhibitors.pop(args[0], None)
            invocation.return_value(None)
        elif method == "ListInhibitors":
            listed = [(c, app, who) for c, (app, who) in sorted(self.inhibitors.items())]
            invocation.return_value(GLib.Variant("(a(uss))", (listed,)))

    def owner_changed(self, connection, sender, path, interface, signal, args):
        name, _, new_owner = args
        if name.startswith(":") and not new_owner:
            for cookie in [c for c, (_, who) in self.inhibitors.items() if who == name]:
                del self.inhibitors[cookie]


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    stand_in = StandIn()
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    for path in PATHS:
        bus.register_object(path, info, stand_in.call, None, None)
    bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                         "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE,
                         stand_in.owner_changed)
    loop = GLib.MainLoop()

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("could not own " + NAME, file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
