// The Shell's side of Tonvale's tests on GNOME (scripts/with-gnome loads it into a private Shell):
// a D-Bus object on the Shell's session bus connection, /org/tonvale/Driver, through which a test
// lists the windows and their places, focuses one, points, clicks and types through virtual input
// devices of the seat, as a user's devices would, and takes pictures of what the screen shows.
//
// Both forms of the Shell's extensions load this one ES module, which with-gnome installs beside
// the entry point the Shell loads: GNOME 45 and later import it in theirs
// (tonvale-driver@tonvale.org), GNOME 43 and 44 through import() in their script
// (tonvale-driver-43@tonvale.org). The Shell's own modules are scripts before 45, so the entry
// point hands over the Shell's Main.
import Clutter from 'gi://Clutter';
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';

// The driver's methods, each argument as "direction type name".
const METHODS = {
    Ready: ['out b ready', 'out s x_display', 'out s x_authority'],
    Windows: ['out s json'],
    Focus: ['in u id'],
    Move: ['in i x', 'in i y'],
    Button: ['in b down'],
    Keys: ['in s combination'],
    Type: ['in s text'],
    Shot: ['in i x', 'in i y', 'in i width', 'in i height', 'out s png'],
};

function methodXml([method, args]) {
    const argsXml = args.map(arg => {
        const [direction, type, name] = arg.split(' ');
        return `<arg type="${type}" direction="${direction}" name="${name}"/>`;
    });
    return `<method name="${method}">${argsXml.join('')}</method>`;
}

const DRIVER_IFACE = `<node><interface name="org.tonvale.Driver">${
    Object.entries(METHODS).map(methodXml).join('')}</interface></node>`;

// How long a move waits for the pointer to get where it was sent (ms), and how often it looks.
const MOVE_BOUND_MS = 2000;
const MOVE_POLL_MS = 5;

// Keys by the names a combination uses ("ctrl+a"), where they differ from the keysym's.
const KEY_NAMES = { ctrl: 'Control_L', shift: 'Shift_L', alt: 'Alt_L' };

function now() {
    return GLib.get_monotonic_time();
}

function typeName(type) {
    return Object.keys(Meta.WindowType).find(name => Meta.WindowType[name] === type) ?? `${type}`;
}

// The seat, whose virtual devices the Shell takes as a user's: reached from the stage's context
// since mutter 47, from Clutter's default backend before (gone after mutter 51.beta).
function defaultSeat() {
    const backend = global.stage.context?.get_backend() ?? Clutter.get_default_backend();
    return backend.get_default_seat();
}

export class Driver {
    // Main: the Shell's main module. The Shell starts in the Overview; a test starts on the
    // desktop.
    constructor(Main) {
        this._main = Main;
        if (Main.layoutManager._startingUp) {
            this._startup = Main.layoutManager.connect('startup-complete',
                () => Main.overview.hide());
        } else {
            Main.overview.hide();
        }
        const seat = defaultSeat();
        this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        this._shots = 0;
        this._impl = Gio.DBusExportedObject.wrapJSObject(DRIVER_IFACE, this);
        this._impl.export(Gio.DBus.session, '/org/tonvale/Driver');
    }

    destroy() {
        if (this._startup)
            this._main.layoutManager.disconnect(this._startup);
        this._impl.unexport();
    }

    // Ready once the Shell has started and shows no Overview; with the X display Xwayland serves,
    // if any, and the authority file its clients need.
    Ready() {
        const ready = !this._main.layoutManager._startingUp && !this._main.overview.visible;
        return [ready, GLib.getenv('DISPLAY') ?? '', GLib.getenv('XAUTHORITY') ?? ''];
    }

    // Every window the Shell shows, top-level or popup, from the bottom of the stack up.
    Windows() {
        const windows = global.get_window_actors().map(actor => {
            const window = actor.get_meta_window();
            const rect = window.get_frame_rect();
            return {
                id: window.get_stable_sequence(),
                title: window.get_title() ?? '',
                pid: window.get_pid(),
                type: typeName(window.get_window_type()),
                x: rect.x, y: rect.y, width: rect.width, height: rect.height,
                shown: actor.visible && window.showing_on_its_workspace(),
                focus: window.has_focus(),
            };
        });
        return JSON.stringify(windows);
    }

    Focus(id) {
        const actor = global.get_window_actors().find(
            a => a.get_meta_window().get_stable_sequence() === id);
        if (!actor)
            throw new Error(`no window ${id}`);
        actor.get_meta_window().activate(global.get_current_time());
    }

    // Answers once the pointer is where it was sent: the seat handles input on a thread of its own.
    MoveAsync([x, y], invocation) {
        this._pointer.notify_absolute_motion(now(), x, y);
        const deadline = now() + MOVE_BOUND_MS * 1000;
        GLib.timeout_add(GLib.PRIORITY_DEFAULT, MOVE_POLL_MS, () => {
            const [px, py] = global.get_pointer();
            if ((px === x && py === y) || now() > deadline) {
                invocation.return_value(null);
                return GLib.SOURCE_REMOVE;
            }
            return GLib.SOURCE_CONTINUE;
        });
    }

    Button(down) {
        this._pointer.notify_button(now(), Clutter.BUTTON_PRIMARY,
            down ? Clutter.ButtonState.PRESSED : Clutter.ButtonState.RELEASED);
    }

    _key(keyval, down) {
        this._keyboard.notify_keyval(now(), keyval,
            down ? Clutter.KeyState.PRESSED : Clutter.KeyState.RELEASED);
    }

    // A combination of keysym names joined by '+' ("ctrl+a", "Return"): pressed in order, released
    // in reverse.
    Keys(combination) {
        const keyvals = combination.split('+').map(name => {
            const keyval = Clutter[`KEY_${KEY_NAMES[name] ?? name}`];
            if (keyval === undefined)
                throw new Error(`no key ${name}`);
            return keyval;
        });
        keyvals.forEach(keyval => this._key(keyval, true));
        keyvals.reverse().forEach(keyval => this._key(keyval, false));
    }

    // Each character a press and release of its key; the seat adds the level's modifiers.
    Type(text) {
        for (const character of text) {
            const keyval = Clutter.unicode_to_keysym(character.codePointAt(0));
            this._key(keyval, true);
            this._key(keyval, false);
        }
    }

    // A PNG picture of the area, without the pointer, in the Shell's runtime folder; its path.
    ShotAsync([x, y, width, height], invocation) {
        const path = GLib.build_filenamev([GLib.get_user_runtime_dir(),
            `shot-${this._shots++}.png`]);
        let stream;
        try {
            stream = Gio.File.new_for_path(path).replace(null, false,
                Gio.FileCreateFlags.NONE, null);
        } catch (e) {
            invocation.return_error_literal(Gio.DBusError, Gio.DBusError.FAILED, e.message);
            return;
        }
        new Shell.Screenshot().screenshot_area(x, y, width, height, stream, (shooter, result) => {
            try {
                shooter.screenshot_area_finish(result);
                stream.close(null);
                invocation.return_value(new GLib.Variant('(s)', [path]));
            } catch (e) {
                invocation.return_error_literal(Gio.DBusError, Gio.DBusError.FAILED, e.message);
            }
        });
    }
}
