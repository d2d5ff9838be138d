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
      <arg type="au" direction="in" name="pids"/>
      <arg type="aa{sv}" direction="out" name="windows"/>
    </method>
  </interface>
</node>`;

// Only quorvel-audio itself, wherever it is installed, outside any sandbox:
// GNOME keeps window titles from applications, above all sandboxed ones.
const AGENT_EXECUTABLE = 'quorvel-audio';
const ACCESS_DENIED = 'org.freedesktop.DBus.Error.AccessDenied';
// At most this many processes are looked for in one call.
const MAX_ASKED = 1024;

// Application windows and their dialogs; menus, tooltips, docks and the
// desktop are not windows an application shows.
const LISTED_TYPES = [Meta.WindowType.NORMAL, Meta.WindowType.DIALOG, Meta.WindowType.MODAL_DIALOG];

function procLink(pid, leaf) {
    try {
        return GLib.file_read_link(`/proc/${pid}/${leaf}`);
    } catch (e) {
        return null;
    }
}

function procText(pid, leaf) {
    try {
        const [, bytes] = GLib.file_get_contents(`/proc/${pid}/${leaf}`);
        return new TextDecoder().decode(bytes);
    } catch (e) {
        return null;
    }
}

// Why the process `pid` of user `uid` may not read windows; null when it is
// our own user's quorvel-audio, in the shell's own namespaces, unconfined.
// Whatever cannot be read is a refusal.
function refusal(pid, uid) {
    if (!Number.isInteger(pid) || pid <= 0 || uid !== new Gio.Credentials().get_unix_user())
        return 'the caller is not of this user';
    const executable = procLink(pid, 'exe');
    if (executable === null || GLib.path_get_basename(executable.replace(/ \(deleted\)$/, '')) !== AGENT_EXECUTABLE)
        return 'the caller is not quorvel-audio';
    // Flatpak, bubblewrap, Snap and containers give their apps a mount
    // namespace of their own, most also a user and pid namespace.
    if (procLink(pid, 'root') !== '/')
        return 'the caller runs in another root';
    for (const namespace of ['mnt', 'pid', 'user', 'ipc']) {
        const theirs = procLink(pid, `ns/${namespace}`);
        if (theirs === null || theirs !== procLink('self', `ns/${namespace}`))
            return 'the caller runs in a sandbox';
    }
    if (GLib.file_test(`/proc/${pid}/root/.flatpak-info`, GLib.FileTest.EXISTS))
        return 'the caller runs in a Flatpak';
    const cgroup = procText(pid, 'cgroup');
    const label = procText(pid, 'attr/current') ?? '';
    if (cgroup === null || /[/.]snap\.[^/]*\.(scope|service)/.test(cgroup) || label.startsWith('snap.'))
        return 'the caller runs in a Snap';
    return null;
}

function isX11Client(window) {
    return typeof window.get_client_type === 'function' && Meta.WindowClientType?.X11 !== undefined &&
        window.get_client_type() === Meta.WindowClientType.X11;
}

function listed(window) {
    if (!window || !LISTED_TYPES.includes(window.get_window_type()))
        return false;
    return typeof window.is_override_redirect !== 'function' || !window.is_override_redirect();
}

function describe(window) {
    return {
        'pid': new GLib.Variant('u', Math.max(window.get_pid(), 0)),
        'wm-class': new GLib.Variant('s', window.get_wm_class() ?? ''),
        'title': new GLib.Variant('s', window.get_title() ?? ''),
        'minimized': new GLib.Variant('b', window.minimized),
        'xwayland': new GLib.Variant('b', isX11Client(window)),
    };
}

// The listed windows of the processes `pids`.
function windowsOf(pids) {
    const asked = new Set(pids.slice(0, MAX_ASKED));
    return global.get_window_actors()
        .map(actor => actor.get_meta_window())
        .filter(window => listed(window) && asked.has(window.get_pid()))
        .map(describe);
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

    // The caller is checked on each call: the bus vouches for its process
    // (GetConnectionCredentials), not the caller itself.
    GetWindowsAsync([pids], invocation) {
        invocation.get_connection().call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionCredentials', new GLib.Variant('(s)', [invocation.get_sender()]),
            new GLib.VariantType('(a{sv})'), Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                let why;
                try {
                    const [credentials] = connection.call_finish(result).recursiveUnpack();
                    why = refusal(credentials.ProcessID, credentials.UnixUserID);
                } catch (e) {
                    why = 'the caller is unknown to the bus';
                }
                if (why !== null)
                    invocation.return_dbus_error(ACCESS_DENIED, `The window list is for quorvel-audio only: ${why}`);
                else
                    invocation.return_value(new GLib.Variant('(aa{sv})', [windowsOf(pids)]));
            });
    }
}
