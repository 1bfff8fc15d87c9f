// The tests' driver (driver.js, installed beside this file) as GNOME 45 and later load an
// extension: an ES module whose default export is the extension.
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

import {Driver} from './driver.js';

export default class TonvaleDriver extends Extension {
    enable() {
        this._driver = new Driver(Main);
    }

    disable() {
        this._driver.destroy();
        this._driver = null;
    }
}
