// A text terminal over the tiles of a tile grid used as a character-cell
// screen: it scrolls by rotating the grid's rows, and shows the text of an
// operating-system command 0 in a one-line status bar.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-module/displayio/TileGrid.h"

typedef struct {
    ov_obj_base_t base;
    ov_obj_t font; // a fontio.BuiltinFont or an lvfontio.OnDiskFont
    uint16_t cursor_x; // cell in the scroll area's tile storage, not a screen row
    uint16_t cursor_y;
    displayio_tilegrid_t *scroll_area; // null while the terminal is stopped
    displayio_tilegrid_t *status_bar;  // or null
    uint16_t status_x;
    uint16_t status_y;
    uint16_t first_row;
    uint16_t vt_scroll_top; // scroll region rows on screen
    uint16_t vt_scroll_end;
    uint16_t osc_command; // number of the operating-system command being received
    bool in_osc_command;
} terminalio_terminal_obj_t;

extern const ov_obj_type_t terminalio_terminal_type;

// Whether a font object is one a terminal draws with.
bool terminalio_terminal_font_supported(ov_obj_t font);
// The grids and the font are checked by the binding; the scroll area holds
// at least two tiles.
void common_hal_terminalio_terminal_construct(terminalio_terminal_obj_t *self, displayio_tilegrid_t *scroll_area,
                                              ov_obj_t font, displayio_tilegrid_t *status_bar);
// Never raises: characters without a glyph and sequences it does not know
// are skipped. Returns the bytes consumed (all of them).
size_t common_hal_terminalio_terminal_write(terminalio_terminal_obj_t *self, const uint8_t *data, size_t length);
bool common_hal_terminalio_terminal_ready_to_tx(const terminalio_terminal_obj_t *self);
uint16_t common_hal_terminalio_terminal_get_cursor_x(const terminalio_terminal_obj_t *self);
uint16_t common_hal_terminalio_terminal_get_cursor_y(const terminalio_terminal_obj_t *self);
void terminalio_terminal_clear_status_bar(terminalio_terminal_obj_t *self);
