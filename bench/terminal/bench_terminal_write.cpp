// The firmware's own share of console output on a display, timed on the host
// (best of 40 rounds): bytes into the 53 x 19 console terminal of a 320x240
// display, each 51-byte line scrolling it, and the refresh that shows a
// scrolled console on a bus display whose bus only counts bytes.
#include <stdio.h>

#include <vector>

#include "bench/interp.h"
#include "bench/timing.h"
#include "shared-module/busdisplay/BusDisplay.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/shared/display.h"

namespace {

uint64_t bytes_sent;
bool bus_free(ov_obj_t) { return true; }
bool begin(ov_obj_t) { return true; }
void send(ov_obj_t, display_byte_type_t, display_chip_select_behavior_t, const uint8_t *, uint32_t n) {
    bytes_sent += n;
}
void end(ov_obj_t) {}

const char line[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLM\r\n";
constexpr uint32_t line_len = sizeof(line) - 1;

} // namespace

int main() {
    std::vector<uint8_t> pystack(4096);
    setup_interp(512 * 1024, 64 * 1024, pystack);
    supervisor_start_terminal(320, 240);
    double per_line = time_us([] { supervisor_terminal_write(line, line_len); });
    printf("console terminal 53x19: %.3f us per byte written, each 51-byte line scrolling (%.2f us per line)\n",
           per_line / line_len, per_line);

    displayio_display_bus_t bus = {};
    bus.bus_free = bus_free;
    bus.begin_transaction = begin;
    bus.send = send;
    bus.end_transaction = end;
    static busdisplay_busdisplay_obj_t d;
    d.base.type = &busdisplay_busdisplay_type;
    supervisor_stop_terminal();
    common_hal_busdisplay_busdisplay_construct(&d, &bus, 320, 240, 0, 0, 0, 16, false, true, 1, false, true, 0x2a, 0x2b,
                                               0x2c, nullptr, 0, ov_const_none, NO_COMMAND, 1.0f, false, false, false,
                                               60, true, false);
    busdisplay_busdisplay_refresh_now(&d);
    uint64_t before = bytes_sent;
    uint64_t frames = 0;
    double scrolled = time_us([&] {
        supervisor_terminal_write(line, line_len);
        busdisplay_busdisplay_refresh_now(&d);
        frames++;
    });
    printf("a line written and the scrolled console refreshed: %.2f ms host CPU, %.0f bytes to the panel "
           "(%.1f ms of clocking at 24 MHz)\n",
           scrolled / 1000, (double)(bytes_sent - before) / (double)frames,
           (double)(bytes_sent - before) / (double)frames * 8 / 24e6 * 1000);
    before = bytes_sent;
    frames = 0;
    double one_char = time_us([&] {
        supervisor_terminal_write("x\b", 2);
        busdisplay_busdisplay_refresh_now(&d);
        frames++;
    });
    printf("one character without scrolling, refreshed: %.1f us host CPU, %.0f bytes to the panel\n", one_char,
           (double)(bytes_sent - before) / (double)frames);
    return 0;
}
