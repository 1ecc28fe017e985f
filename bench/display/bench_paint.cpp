// The firmware's own share of a refresh: a 320x240 RGB565 bus display over a
// bus that only counts bytes, whole screen from one bitmap and a 16x16
// sprite moved by one pixel, timed on the host (best of 40 rounds).
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/interp.h"
#include "bench/timing.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "shared-module/busdisplay/BusDisplay.h"
#include "shared-module/displayio/TileGrid.h"

namespace {

// A running total that is never reset: main subtracts an earlier reading, so bytes sent while the
// display is set up stay out of the figures.
uint64_t bytes_sent;
// The bus is free at once and a transaction opens at once, so the timed refresh does not wait for
// hardware.
bool bus_free(ov_obj_t) { return true; }
bool begin(ov_obj_t) { return true; }
void send(ov_obj_t, display_byte_type_t, display_chip_select_behavior_t, const uint8_t *, uint32_t n) {
    bytes_sent += n;
}
void end(ov_obj_t) {}

// Compiles src as a module and calls the result at once. The names it assigns become globals,
// which is how main later finds root and sprite.
void run(const char *src) {
    ov_lexer_t *lex = ov_lexer_new_from_str_len(qstr_from_str("<bench>"), src, strlen(src), 0);
    ov_parse_tree_t tree = ov_parse(lex, OV_PARSE_FILE_INPUT);
    ov_call_function_0(ov_compile(&tree, qstr_from_str("<bench>"), false));
}

} // namespace

int main() {
    // setup_interp hands this buffer's address to the interpreter, so the vector must not be
    // resized and must live until main ends.
    std::vector<uint8_t> pystack(4096);
    setup_interp(512 * 1024, 192 * 1024, pystack);
    displayio_display_bus_t bus = {};
    bus.bus_free = bus_free;
    bus.begin_transaction = begin;
    bus.send = send;
    bus.end_transaction = end;
    static busdisplay_busdisplay_obj_t d;
    d.base.type = &busdisplay_busdisplay_type;
    common_hal_busdisplay_busdisplay_construct(&d, &bus, 320, 240, 0, 0, 0, 16, false, true, 1, false, true, 0x2a, 0x2b,
                                               0x2c, nullptr, 0, ov_const_none, NO_COMMAND, 1.0f, false, false, false,
                                               60, true, false);
    // b stays at index 0 and fills the screen; s is filled with index 1, white. The sprite is
    // appended last so that it lies over the background.
    run("import displayio\n"
        "b = displayio.Bitmap(320, 240, 2)\n"
        "p = displayio.Palette(2)\n"
        "p[1] = 0xffffff\n"
        "s = displayio.Bitmap(16, 16, 2)\n"
        "s.fill(1)\n"
        "sprite = displayio.TileGrid(s, pixel_shader=p, y=100)\n"
        "root = displayio.Group()\n"
        "root.append(displayio.TileGrid(b, pixel_shader=p))\n"
        "root.append(sprite)\n");
    common_hal_busdisplay_busdisplay_set_root_group(&d, ov_load_global(qstr_from_str("root")));
    // Paints the new scene once outside the timing, so that later frames start from a screen
    // already shown.
    busdisplay_busdisplay_refresh_now(&d);
    uint64_t before = bytes_sent;
    double full = time_us([&] {
        // Nothing in the scene changes between these calls, so the whole screen has to be
        // requested anew each time.
        d.core.full_refresh = true;
        busdisplay_busdisplay_refresh_now(&d);
    });
    uint64_t full_bytes = bytes_sent - before;
    int x = 0;
    before = bytes_sent;
    uint64_t frames = 0;
    double sprite = time_us([&] {
        // x runs from 0 to 299; at 299 the 16-pixel sprite ends at column 314, still inside the
        // 320 columns.
        x = (x + 1) % 300;
        common_hal_displayio_tilegrid_set_x(
            (displayio_tilegrid_t *)OV_OBJ_TO_PTR(ov_load_global(qstr_from_str("sprite"))), (int16_t)x);
        busdisplay_busdisplay_refresh_now(&d);
        // time_us also makes calls to find its repeat count. They add to both bytes_sent and
        // frames, so the quotient remains a true average per frame.
        frames++;
    });
    (void)full_bytes;
    printf("firmware only, 320x240 RGB565: full screen %.2f ms of host CPU per frame; 16x16 sprite step %.1f us "
           "per frame (%.0f bytes per sprite frame)\n",
           full / 1000, sprite, (double)(bytes_sent - before) / (double)frames);
    return 0;
}
