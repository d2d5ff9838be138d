// The window list for quorvel-audio, read-only, on the session bus
// (GNOME Shell 45 and later, which load extensions as ES modules).
// Keep it in step with quorvel-windows-legacy@quorvel/extension.js: only the
// module boilerplate differs.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';

import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const BUS_NAME = 'org.quorvel.AudioWindows';
const OBJECT_PATH = '/org/quorvel/AudioWindows';
const INTERFACE = `<node>
  <interface name="org.quorvel.AudioWindows">
    <method name="GetWindows">
      <arg type="aa{sv}" direction="out" name="windows"/>
    </method>
  </interface>
</node>`;

// Application windows and their dialogs; menus, tooltips, docks and the
// desktop are not windows an application shows.
const LISTED_TYPES = [Meta.WindowType.NORMAL, Meta.WindowType.DIALOG, Meta.WindowType.MODAL_DIALOG];

function describe(window) {
    return {
        'pid': new GLib.Variant('u', Math.max(window.get_pid(), 0)),
        'wm-class': new GLib.Variant('s', window.get_wm_class() ?? ''),
        'title': new GLib.Variant('s', window.get_title() ?? ''),
        'minimized': new GLib.Variant('b', window.minimized),
        'xwayland': new GLib.Variant('b', window.get_client_type() === Meta.WindowClientType.X11),
    };
}

export default class WindowList extends Extension {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._object.export(Gio.DBus.session, OBJECT_PATH);
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME, Gio.BusNameOwnerFlags.NONE,
            null, null);
    }

    disable() {
        Gio.bus_unown_name(this._name);
        this._object.unexport();
        this._object = null;
    }

    GetWindowsAsync(parameters, invocation) {
        const windows = global.get_window_actors()
            .map(actor => actor.get_meta_window())
            .filter(window => window && !window.is_override_redirect() &&
                LISTED_TYPES.includes(window.get_window_type()))
            .map(describe);
        invocation.return_value(new GLib.Variant('(aa{sv})', [windows]));
    }
}
