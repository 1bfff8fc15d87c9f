// virtual-pointer WIDTH HEIGHT: a pointer device for a wlroots compositor (sway), driven from
// standard input, for tests on a headless seat that has no pointer of its own. It reads the
// pointer's commands of input-commands.h (move X Y in the WIDTH x HEIGHT layout, press, release),
// each answered with "ok" once the compositor has handled it, so the caller can go on knowing
// where the pointer is. Ends at the end of its input; exits 1 with one line on stderr when the
// compositor has no virtual pointers or goes away.
#include "input-commands.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <stdlib.h>
#include <string.h>

static const char kName[] = "virtual-pointer";

struct globals {
    struct wl_seat* seat;
    struct zwlr_virtual_pointer_manager_v1* manager;
};

static void global_added(void* data, struct wl_registry* registry, uint32_t name,
                         const char* interface, uint32_t version) {
    (void)version;
    struct globals* globals = data;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->manager =
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void global_removed(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

struct pointer {
    struct zwlr_virtual_pointer_v1* device;
    unsigned width, height;
};

static void move(void* data, unsigned x, unsigned y) {
    struct pointer* pointer = data;
    zwlr_virtual_pointer_v1_motion_absolute(pointer->device, input_now_ms(), x, y, pointer->width,
                                            pointer->height);
}

static void button(void* data, int pressed) {
    struct pointer* pointer = data;
    zwlr_virtual_pointer_v1_button(pointer->device, input_now_ms(), BTN_LEFT,
                                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
}

static void frame(void* data) {
    struct pointer* pointer = data;
    zwlr_virtual_pointer_v1_frame(pointer->device);
}

int main(int argc, char** argv) {
    if (argc != 3)
        return input_fail(kName, "usage: virtual-pointer WIDTH HEIGHT");
    struct pointer pointer = {NULL, (unsigned)atoi(argv[1]), (unsigned)atoi(argv[2])};
    struct wl_display* display = wl_display_connect(NULL);
    if (!display)
        return input_fail(kName, "no Wayland display answers");
    struct globals globals = {0};
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager)
        return input_fail(kName, "the compositor offers no zwlr_virtual_pointer_manager_v1");
    pointer.device =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);

    const struct input_device device = {move, button, NULL, frame, &pointer};
    const int status = input_run_commands(kName, display, &device);
    zwlr_virtual_pointer_v1_destroy(pointer.device);
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    if (globals.seat)
        wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
