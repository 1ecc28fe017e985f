// What the run loop and the console ask of the display subsystem: the
// console terminal on the primary display and its layout.
#pragma once

#include <stdint.h>

// Releases displays the program created.
void reset_displays();
// Picks the primary display at start-up.
void common_hal_displayio_auto_primary_display();
// Refreshes an e-paper display showing the splash: 0 when nothing remains to
// do, else the milliseconds until it can be asked again.
uint32_t maybe_refresh_epaperdisplay();

// Starts the console terminal laid out for a display of this size (nothing
// while it runs already), and stops it. A failed allocation leaves it stopped.
void supervisor_start_terminal(uint16_t width_px, uint16_t height_px);
void supervisor_stop_terminal();
bool supervisor_terminal_started();
// Console output to the terminal; ignored while it is stopped.
void supervisor_terminal_write(const char *text, uint32_t length);
void supervisor_terminal_clear_status_bar();

// Where the console's layers go on a display of this size, in the console
// group's units, for cells of cell_w x cell_h pixels.
typedef struct {
    uint16_t scale;
    uint16_t columns; // of the display; the scroll area is columns x (rows - 1)
    uint16_t rows;
    uint16_t status_cells;
    int16_t status_x, status_y;
    int16_t scroll_x, scroll_y;
} supervisor_terminal_layout_t;
void supervisor_terminal_layout(uint16_t width_px, uint16_t height_px, uint16_t cell_w, uint16_t cell_h,
                                supervisor_terminal_layout_t *out);
