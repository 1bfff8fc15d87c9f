// The command loop of the tests' Wayland input clients: see input-commands.h.
#include "input-commands.h"

#include <linux/input-event-codes.h>

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

uint32_t input_now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

int input_fail(const char* name, const char* message) {
    fprintf(stderr, "%s: %s\n", name, message);
    return 1;
}

// The keys of a US layout that a file path needs: each character's key, and whether it is the
// key's shifted character.
struct typed_key {
    char character;
    unsigned code;
    int shifted;
};

static const char kLetters[] = "qwertyuiopasdfghjklzxcvbnm";
static const unsigned kLetterCodes[] = {
    KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P, KEY_A, KEY_S, KEY_D,
    KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L, KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M};
static const struct typed_key kOtherKeys[] = {
    {'1', KEY_1, 0},     {'2', KEY_2, 0},     {'3', KEY_3, 0},     {'4', KEY_4, 0},
    {'5', KEY_5, 0},     {'6', KEY_6, 0},     {'7', KEY_7, 0},     {'8', KEY_8, 0},
    {'9', KEY_9, 0},     {'0', KEY_0, 0},     {'-', KEY_MINUS, 0}, {'_', KEY_MINUS, 1},
    {'.', KEY_DOT, 0},   {'/', KEY_SLASH, 0}, {' ', KEY_SPACE, 0}, {'~', KEY_GRAVE, 1},
    {'=', KEY_EQUAL, 0}, {'+', KEY_EQUAL, 1}, {',', KEY_COMMA, 0}, {':', KEY_SEMICOLON, 1}};

// The key that types c; false for a character the table lacks.
static int key_of(char c, struct typed_key* key) {
    const unsigned char u = (unsigned char)c;
    if (isalpha(u)) {
        const char* letter = strchr(kLetters, tolower(u));
        *key = (struct typed_key){c, kLetterCodes[letter - kLetters], isupper(u) != 0};
        return 1;
    }
    for (size_t i = 0; i < sizeof kOtherKeys / sizeof kOtherKeys[0]; i++)
        if (kOtherKeys[i].character == c) {
            *key = kOtherKeys[i];
            return 1;
        }
    return 0;
}

// Presses and releases the keys of text; false (having typed nothing) when one is missing.
static int type_text(const struct input_device* device, const char* text) {
    struct typed_key key;
    for (const char* c = text; *c; c++)
        if (!key_of(*c, &key))
            return 0;
    for (const char* c = text; *c; c++) {
        key_of(*c, &key);
        if (key.shifted)
            device->key(device->data, KEY_LEFTSHIFT, 1);
        device->key(device->data, key.code, 1);
        device->key(device->data, key.code, 0);
        if (key.shifted)
            device->key(device->data, KEY_LEFTSHIFT, 0);
    }
    return 1;
}

// Carries out one command line (its newline removed); false for one it does not know.
static int carry_out(const struct input_device* device, const char* line) {
    unsigned x, y, code;
    char state[8];
    if (sscanf(line, "move %u %u", &x, &y) == 2)
        device->move(device->data, x, y);
    else if (strcmp(line, "press") == 0 || strcmp(line, "release") == 0)
        device->button(device->data, line[0] == 'p');
    else if (device->key && sscanf(line, "key %u %7s", &code, state) == 2 &&
             (strcmp(state, "down") == 0 || strcmp(state, "up") == 0))
        device->key(device->data, code, state[0] == 'd');
    else if (device->key && strncmp(line, "type ", 5) == 0)
        return type_text(device, line + 5);
    else
        return 0;
    return 1;
}

int input_run_commands(const char* name, struct wl_display* display,
                       const struct input_device* device) {
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\n")] = '\0';
        if (!carry_out(device, line))
            return input_fail(name, "unknown command");
        if (device->frame)
            device->frame(device->data);
        if (wl_display_roundtrip(display) < 0)
            return input_fail(name, "the compositor went away");
        printf("ok\n");
        fflush(stdout);
    }
    return 0;
}
