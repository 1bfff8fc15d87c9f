// What the tests' Wayland input clients share: the command language they read on standard input
// and the loop that reads it. Each client gives the device that carries the commands out.
#pragma once

#include <wayland-client.h>

#include <stdint.h>

struct input_device {
    // The pointer to (x, y) of the layout.
    void (*move)(void* data, unsigned x, unsigned y);
    // The left button down (pressed 1) or up (0).
    void (*button)(void* data, int pressed);
    // A key by its Linux input event code, down or up; NULL for a device without keys.
    void (*key)(void* data, unsigned code, int pressed);
    // Ends a batch of events, when the protocol groups them; may be NULL.
    void (*frame)(void* data);
    void* data;
};

// Milliseconds of the monotonic clock, the time stamp input events carry.
uint32_t input_now_ms(void);

// Prints "NAME: MESSAGE" on stderr and returns 1, the clients' exit status for a failure.
int input_fail(const char* name, const char* message);

// Reads commands from standard input until its end, one a line:
//   move X Y         the pointer to (X, Y)
//   press            the left button down
//   release          the left button up
//   key CODE down    a key down, by its Linux input event code (a device with keys only)
//   key CODE up      that key up
//   type TEXT        each character of TEXT pressed and released, on a US keyboard layout, with
//                    shift where it needs one (a device with keys only)
// and answers each with "ok" once the compositor has handled it. Returns 0 at the end of the
// input, 1 (with one line on stderr) at a command it does not know or when the compositor goes.
int input_run_commands(const char* name, struct wl_display* display,
                       const struct input_device* device);
