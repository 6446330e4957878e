"""Status items as the panel sees them: listed by the StatusNotifierWatcher,
read through org.kde.StatusNotifierItem, their menus through
com.canonical.dbusmenu."""

from . import bus
from .tools import GDBUS
from .waiting import Failure

WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
WATCHER_INTERFACE = "org.kde.StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"


def registered_items():
    """The watcher's entries, "service/path" each; empty without a watcher."""
    try:
        return bus.get_property(*WATCHER, WATCHER_INTERFACE, "RegisteredStatusNotifierItems")
    except Failure:
        return []


def watcher_present():
    return bus.name_has_owner(WATCHER[0])


def host_registered():
    try:
        return bus.get_property(*WATCHER, WATCHER_INTERFACE, "IsStatusNotifierHostRegistered")
    except Failure:
        return False


class StatusItem:
    def __init__(self, service, path):
        self.service = service
        self.path = path
        self.menu = None

    def property(self, name):
        return bus.get_property(self.service, self.path, ITEM_INTERFACE, name)

    def find_menu(self):
        self.menu = Menu(self.service, self.property("Menu"))
        return self.menu


def find_item(ident):
    """The registered item whose Id is `ident`, in any case (Qt registers
    no well-known name, so the Id is what tells items apart; Qt 6.4 makes it
    of the program's file name, "ondrala", Qt 6.8 of the application's name,
    "Ondrala"), or None."""
    for entry in registered_items():
        # "service/path" (KDE's and XFCE's watchers) or "service@/path"
        # (GNOME Shell's AppIndicator extension).
        service, _, path = entry.partition("/")
        service = service.rstrip("@")
        item = StatusItem(service, "/" + path if path else "/StatusNotifierItem")
        try:
            if item.property("Id").casefold() == ident.casefold():
                return item
        except Failure:
            continue
    return None


class Menu:
    """An exported menu. Its layout is (id, properties, children), with
    children in the same shape."""

    def __init__(self, service, path="/MenuBar"):
        self.service = service
        self.path = path

    def layout(self, properties=()):
        """The whole tree; only the named properties if any are named."""
        wanted = "[%s]" % ", ".join("'%s'" % p for p in properties) if properties else "@as []"
        return bus.call(self.service, self.path, MENU_INTERFACE + ".GetLayout", 0, -1, wanted)[1]

    def labels(self):
        """(id, label) of every entry with a label, in menu order, submenus
        included."""
        found = []

        def walk(node):
            ident, props, children = node
            if "label" in props:
                found.append((ident, props["label"]))
            for child in children:
                walk(child)
        walk(self.layout(["label"]))
        return found

    def item_id(self, label):
        return next((ident for ident, text in self.labels() if text == label), None)

    def has(self, label):
        return self.item_id(label) is not None

    def click_command(self, ident):
        """The argument list of the click the panel sends."""
        return [GDBUS, "call", "--session", "--dest", self.service, "--object-path", self.path,
                "--method", MENU_INTERFACE + ".Event", "--", str(ident), "clicked", "<int32 0>",
                "0"]

    def click(self, label):
        """Sends the panel's click on the entry with this label."""
        ident = self.item_id(label)
        if ident is None:
            raise Failure("no menu item %r in %r" % (label, [text for _, text in self.labels()]))
        bus.call(self.service, self.path, MENU_INTERFACE + ".Event", ident, "clicked",
                 "<int32 0>", 0)
