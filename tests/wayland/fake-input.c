// fake-input: a pointer and keyboard for KWin, through its fake input protocol, driven from
// standard input, for tests on a headless seat that has no input devices of its own. It reads the
// commands of input-commands.h (move X Y in the compositor's layout, press, release, key CODE
// down|up, type TEXT), each answered with "ok" once the compositor has handled it. KWin gives the
// seat a pointer only while a fake input client is connected: it stays until the end of its
// input. Exits 1 with one line on stderr when the compositor offers no fake input or goes away.
#include "fake-input-client-protocol.h"
#include "input-commands.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <string.h>

static const char kName[] = "fake-input";

// The protocol's first version with absolute motion and keys.
static const uint32_t kVersion = 4;

// Binds the newest version that both the compositor and the protocol's header know: from version
// 5 (KWin 6) on, the header makes destroying the object a request, which an object bound at 4
// (KWin 5's) must not be sent. The header and KWin come from one release.
static void global_added(void* data, struct wl_registry* registry, uint32_t name,
                         const char* interface, uint32_t version) {
    struct org_kde_kwin_fake_input** fake_input = data;
    const uint32_t known = (uint32_t)org_kde_kwin_fake_input_interface.version;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= kVersion)
        *fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface,
                                       version < known ? version : known);
}

static void global_removed(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

static void move(void* data, unsigned x, unsigned y) {
    org_kde_kwin_fake_input_pointer_motion_absolute(data, wl_fixed_from_int((int)x),
                                                    wl_fixed_from_int((int)y));
}

static void button(void* data, int pressed) {
    org_kde_kwin_fake_input_button(data, BTN_LEFT,
                                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
}

static void key(void* data, unsigned code, int pressed) {
    org_kde_kwin_fake_input_keyboard_key(
        data, code, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

int main(int argc, char** argv) {
    (void)argv;
    if (argc != 1)
        return input_fail(kName, "usage: fake-input");
    struct wl_display* display = wl_display_connect(NULL);
    if (!display)
        return input_fail(kName, "no Wayland display answers");
    struct org_kde_kwin_fake_input* fake_input = NULL;
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &fake_input);
    wl_display_roundtrip(display);
    if (!fake_input)
        return input_fail(kName, "the compositor offers no org_kde_kwin_fake_input version 4");
    // KWin drops the events of a client that has not said who it is.
    org_kde_kwin_fake_input_authenticate(fake_input, "Tonvale's tests", "drive the window");

    const struct input_device device = {move, button, key, NULL, fake_input};
    const int status = input_run_commands(kName, display, &device);
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
