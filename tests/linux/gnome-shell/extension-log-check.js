// Run by extension_log_test.sh with gjs -m on a private session bus: enables
// the extension (VARIANT DIR) after taking what it needs, NAME (its bus name)
// or PATH (its object), so that enable() fails as it would beside another
// copy of itself. The test reads the log lines gjs writes to stderr.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';

const [variant, dir, taken] = ARGV;

if (taken === 'name') {
    const address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, null);
    const other = Gio.DBusConnection.new_for_address_sync(address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, null, null);
    other.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
        'RequestName', new GLib.Variant('(su)', ['org.ondrala.ShellWindows', 4]),
        null, Gio.DBusCallFlags.NONE, -1, null);
} else {
    Gio.DBusExportedObject.wrapJSObject(
        '<node><interface name="org.ondrala.ShellWindows1"/></node>', {})
        .export(Gio.DBus.session, '/org/ondrala/ShellWindows');
}

let extension;
if (variant === 'legacy') {
    imports.searchPath.unshift(dir);
    extension = imports.extension.init();
} else {
    const module = await import(`file://${dir}/extension.js`);
    extension = new module.default({ uuid: 'windows@ondrala.org' });
}
try {
    extension.enable();
} catch (e) {
    print(`enable() failed: ${e.message}`);
}
// The name is refused asynchronously, on the main loop.
const loop = new GLib.MainLoop(null, false);
GLib.timeout_add(GLib.PRIORITY_DEFAULT, 1000, () => {
    loop.quit();
    return GLib.SOURCE_REMOVE;
});
loop.run();
