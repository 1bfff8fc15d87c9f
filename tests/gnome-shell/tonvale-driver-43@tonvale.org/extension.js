// The tests' driver (driver.js, installed beside this file) as GNOME 43 and 44 load an extension:
// a script whose init() gives the extension. The driver is an ES module, which a script loads
// with import(), asynchronously: the driver's object is on the bus once it has loaded.
/* exported init */
const Main = imports.ui.main;
const Me = imports.misc.extensionUtils.getCurrentExtension();

class Extension {
    enable() {
        const loading = import(Me.dir.get_child('driver.js').get_uri()).then(({Driver}) => {
            if (this._loading === loading)
                this._driver = new Driver(Main);
        }).catch(logError);
        this._loading = loading;
    }

    disable() {
        this._loading = null;
        this._driver?.destroy();
        this._driver = null;
    }
}

function init() {
    return new Extension();
}
