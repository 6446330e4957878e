// Ondrala's window control for GNOME Shell.
//
// On Wayland no client may list or minimise other clients' windows, and the
// shell offers no such interface to ordinary callers either, so Ondrala's
// "hide the other apps" needs this small extension. It serves
// org.ondrala.ShellWindows1 on the session bus, for native Wayland and
// Xwayland windows alike.
//
// The list carries no window titles: any process on the session bus can call
// it, and titles can be private (a document's or a chat's name).
//
// The extension runs in the "user" session mode only, not "unlock-dialog":
// while the screen is locked nobody should be able to raise or reorder the
// windows behind the lock screen over the bus. The shell disables it at lock
// time (the name goes away) and enables it again after unlocking, so a caller
// that finds the name gone retries once it is back.
//
// This file is written for GNOME Shell 43 and 44 (legacy imports). The build
// makes the ES module variant for GNOME 45 and later from it
// (to-modules.cmake), which replaces the imports line, the class declaration
// and init() below: keep those three exactly as they are.
'use strict';

const { Gio, GLib, Meta } = imports.gi;

// In the shell's log lines, which mix every extension's.
const UUID = 'windows@ondrala.org';
const BUS_NAME = 'org.ondrala.ShellWindows';
const OBJECT_PATH = '/org/ondrala/ShellWindows';
const INTERFACE_VERSION = 1;
const INTERFACE = `
<node>
  <interface name="org.ondrala.ShellWindows1">
    <method name="List">
      <arg type="s" name="windows" direction="out"/>
    </method>
    <method name="Minimize">
      <arg type="t" name="id" direction="in"/>
      <arg type="b" name="done" direction="out"/>
    </method>
    <method name="Unminimize">
      <arg type="t" name="id" direction="in"/>
      <arg type="b" name="done" direction="out"/>
    </method>
    <method name="Activate">
      <arg type="t" name="id" direction="in"/>
      <arg type="b" name="done" direction="out"/>
    </method>
    <property name="XDisplay" type="s" access="read"/>
    <property name="Version" type="u" access="read"/>
  </interface>
</node>`;

function windows() {
    return global.get_window_actors()
        .map(actor => actor.get_meta_window())
        .filter(window => window !== null);
}

function windowById(id) {
    return windows().find(window => window.get_id() === id) ?? null;
}

// What the bus object answers; the methods run on the shell's main loop.
class ShellWindows {
    // A JSON array, one object per window, bottom of the stack first.
    List() {
        const all = windows();
        const stacked = global.display.sort_windows_by_stacking(all);
        const focused = global.display.focus_window;
        return JSON.stringify(all.map(window => ({
            id: window.get_id(),
            pid: window.get_pid(),
            wm_class: window.get_wm_class(),
            type: window.get_window_type(),
            x11: window.get_client_type() === Meta.WindowClientType.X11,
            minimized: window.minimized,
            focused: window === focused,
            skip_taskbar: window.is_skip_taskbar(),
            can_minimize: window.can_minimize(),
            stacking: stacked.indexOf(window),
        })));
    }

    Minimize(id) {
        const window = windowById(id);
        if (window === null || !window.can_minimize())
            return false;
        window.minimize();
        return true;
    }

    Unminimize(id) {
        const window = windowById(id);
        if (window === null || !window.can_minimize())
            return false;
        window.unminimize();
        return true;
    }

    // Unminimising alone leaves the window without focus; activating raises
    // it and gives it the focus, as clicking it in the dash would.
    Activate(id) {
        const window = windowById(id);
        if (window === null)
            return false;
        if (window.minimized)
            window.unminimize();
        window.activate(global.get_current_time());
        return true;
    }

    // Xwayland's display, for X11 tools aimed at the same windows: the shell
    // chooses the number at start.
    get XDisplay() {
        return GLib.getenv('DISPLAY') ?? '';
    }

    get Version() {
        return INTERFACE_VERSION;
    }
}

class ShellWindowsExtension {
    // Either failure leaves Ondrala unable to reach the windows; the shell
    // shows nothing of it, so the log says which step failed.
    enable() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE, new ShellWindows());
        try {
            this._exported.export(Gio.DBus.session, OBJECT_PATH);
        } catch (e) {
            console.error(`${UUID}: could not export ${OBJECT_PATH} on the session bus: ${e.message}`);
            throw e;
        }
        // Called when the name cannot be had (another program owns it) or is
        // lost later, never after disable() gives it up.
        const nameLost = () => console.error(
            `${UUID}: does not own ${BUS_NAME} on the session bus (another program owns it, or the bus went away)`);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, nameLost);
    }

    disable() {
        if (this._nameId) {
            Gio.bus_unown_name(this._nameId);
            this._nameId = 0;
        }
        if (this._exported) {
            this._exported.unexport();
            this._exported = null;
        }
    }
}

function init() {
    return new ShellWindowsExtension();
}
