"""Stand-in inhibit services on the session bus: org.freedesktop.ScreenSaver
as light-locker and KDE offer it (Inhibit(application, reason) answers a
cookie, UnInhibit gives it back), org.gnome.SessionManager as GNOME does
(Inhibit(app_id, toplevel_xid, reason, flags), Uninhibit) and
org.mate.ScreenSaver as mate-screensaver does (the same calls as the
freedesktop one, at /org/mate/ScreenSaver). A caller's inhibitors go when its
bus connection closes, as with the real services (mate-screensaver 1.26 seen
doing so).
Only the inhibit part (xfce4-power-manager, the real owner of an inhibit
service on XFCE, crashes without DPMS and a system bus).

Run: python3 -m ondrala_testing.screensaver_stand_in
It prints "ready" once it owns every name. ListInhibitors() -> a(uss) on
each gives (cookie, application, caller) for the tests to read (GNOME's
with the flags appended to the application: "ondrala/8").
"""

import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.ScreenSaver"
PATHS = ("/org/freedesktop/ScreenSaver", "/ScreenSaver")
GNOME_NAME = "org.gnome.SessionManager"
GNOME_PATH = "/org/gnome/SessionManager"
GNOME_INTERFACE = """
<node>
  <interface name="org.gnome.SessionManager">
    <method name="Inhibit">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="u" name="toplevel_xid" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="flags" direction="in"/>
      <arg type="u" name="inhibit_cookie" direction="out"/>
    </method>
    <method name="Uninhibit">
      <arg type="u" name="inhibit_cookie" direction="in"/>
    </method>
    <method name="ListInhibitors">
      <arg type="a(uss)" name="inhibitors" direction="out"/>
    </method>
  </interface>
</node>
"""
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

MATE_NAME = "org.mate.ScreenSaver"
MATE_PATH = "/org/mate/ScreenSaver"
MATE_INTERFACE = INTERFACE.replace("org.freedesktop.ScreenSaver", MATE_NAME)


class StandIn:
    def __init__(self):
        self.next_cookie = 1
        self.inhibitors = {}  # cookie -> (application, caller)

    def call(self, connection, sender, path, interface, method, args, invocation):
        if method == "Inhibit":
            cookie = self.next_cookie
            self.next_cookie += 1
            application = args[0] if len(args) == 2 else "%s/%d" % (args[0], args[3])
            self.inhibitors[cookie] = (application, sender)
            invocation.return_value(GLib.Variant("(u)", (cookie,)))
        elif method in ("UnInhibit", "Uninhibit"):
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
    services = [(NAME, PATHS, INTERFACE, StandIn()),
                (GNOME_NAME, (GNOME_PATH,), GNOME_INTERFACE, StandIn()),
                (MATE_NAME, (MATE_PATH,), MATE_INTERFACE, StandIn())]
    for _, paths, xml, stand_in in services:
        info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        for path in paths:
            bus.register_object(path, info, stand_in.call, None, None)
        bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                             "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE,
                             stand_in.owner_changed)
    loop = GLib.MainLoop()
    owned = []

    def acquired(_, name):
        owned.append(name)
        if len(owned) == len(services):
            print("ready", flush=True)

    def lost(_, name):
        print("could not own " + name, file=sys.stderr, flush=True)
        loop.quit()

    for name, _, _, _ in services:
        Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
