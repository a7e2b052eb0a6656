/* A virtual pointer for the whole-program tests under a compositor with no
 * input devices of its own (headless sway): it moves to absolute places in
 * the output and presses and releases the left button, through the
 * compositor's virtual-pointer protocol.
 *
 * It reads one command a line on standard input and answers "ok" once the
 * compositor has taken it in:
 *   move X Y   the pointer to (X, Y) of the output, in its pixels
 *   down       the left button pressed
 *   up         the left button released
 * It stays for as long as its input is open, so that the seat keeps one
 * pointer throughout: a pointer that came and went with each command would
 * give the seat a pointer anew each time, and its first events could arrive
 * before a client had made its own pointer object for it. */

#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

struct state {
    struct wl_seat* seat;
    struct wl_output* output;
    struct zwlr_virtual_pointer_manager_v1* manager;
    int32_t width, height;
};

static void mode(void* data, struct wl_output* output, uint32_t flags, int32_t width,
                 int32_t height, int32_t refresh) {
    (void)output;
    (void)refresh;
    struct state* state = data;
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        state->width = width;
        state->height = height;
    }
}

static void geometry(void* data, struct wl_output* output, int32_t x, int32_t y,
                     int32_t physical_width, int32_t physical_height, int32_t subpixel,
                     const char* make, const char* model, int32_t transform) {
    (void)data, (void)output, (void)x, (void)y, (void)physical_width, (void)physical_height;
    (void)subpixel, (void)make, (void)model, (void)transform;
}

static void done(void* data, struct wl_output* output) {
    (void)data, (void)output;
}

static void scale(void* data, struct wl_output* output, int32_t factor) {
    (void)data, (void)output, (void)factor;
}

static const struct wl_output_listener output_listener = {
    .geometry = geometry, .mode = mode, .done = done, .scale = scale};

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)version;
    struct state* state = data;
    if (!strcmp(interface, wl_seat_interface.name) && !state->seat) {
        state->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    } else if (!strcmp(interface, wl_output_interface.name) && !state->output) {
        state->output = wl_registry_bind(registry, name, &wl_output_interface, 2);
        wl_output_add_listener(state->output, &output_listener, state);
    } else if (!strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name)) {
        state->manager =
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {.global = global,
                                                              .global_remove = global_remove};

static uint32_t now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wl-pointer: no Wayland display\n");
        return 1;
    }
    struct state state = {0};
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &state);
    /* The globals, then the output's mode. */
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    if (!state.manager || !state.output || state.width <= 0 || state.height <= 0) {
        fprintf(stderr, "wl-pointer: the compositor has no virtual pointer or no output\n");
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(state.manager, state.seat);
    if (wl_display_roundtrip(display) < 0) {
        return 1;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("ready %d %d\n", state.width, state.height);

    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        unsigned x, y;
        if (sscanf(line, "move %u %u", &x, &y) == 2) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, (uint32_t)state.width,
                                                    (uint32_t)state.height);
        } else if (!strcmp(line, "down\n") || !strcmp(line, "up\n")) {
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT,
                                           line[0] == 'd' ? WL_POINTER_BUTTON_STATE_PRESSED
                                                          : WL_POINTER_BUTTON_STATE_RELEASED);
        } else {
            fprintf(stderr, "wl-pointer: unknown command %s", line);
            return 2;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "wl-pointer: the compositor went away\n");
            return 1;
        }
        printf("ok\n");
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
