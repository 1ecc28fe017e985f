// The text terminal: UTF-8 decoding, cursor movement with wrap-around,
// scrolling by the grid's top-left row, the few escape sequences the console
// uses, and the status bar fed by operating-system command 0.
#include "shared-module/terminalio/Terminal.h"

#include "shared-module/fontio/BuiltinFont.h"
#include "shared-module/terminalio/font_glyphs.h"

namespace {

constexpr uint16_t no_glyph = 0xffff;
constexpr uint32_t invalid_char = 0xfffd;
constexpr uint8_t esc = 0x1b;

// A grid a terminal can write into: it has cells to divide by.
bool usable(const displayio_tilegrid_t *grid) {
    return grid != nullptr && grid->width_in_tiles > 0 && grid->height_in_tiles > 0;
}

void store_tile(displayio_tilegrid_t *grid, uint16_t x, uint16_t y, uint16_t index) {
    // A grid whose bitmap holds fewer tiles than the font has glyphs shows
    // nothing for the others rather than failing the write.
    if (index < grid->tiles_in_bitmap) {
        common_hal_displayio_tilegrid_set_tile(grid, x, y, index);
    }
}

void release_cell(terminalio_terminal_obj_t *self, displayio_tilegrid_t *grid, uint16_t x, uint16_t y) {
    terminalio_font_release_glyph(self->font, common_hal_displayio_tilegrid_get_tile(grid, x, y));
}

// Fills cells [x1, x2) of row y with spaces.
void fill_row(terminalio_terminal_obj_t *self, displayio_tilegrid_t *grid, uint16_t y, uint16_t x1, uint16_t x2,
              bool release) {
    for (uint16_t x = x1; x < x2; x++) {
        if (release) {
            release_cell(self, grid, x, y);
        }
        bool full_width;
        uint16_t space = terminalio_font_cache_glyph(self->font, ' ', &full_width);
        if (space != no_glyph) {
            store_tile(grid, x, y, space);
        }
    }
}

void fill_grid(terminalio_terminal_obj_t *self, displayio_tilegrid_t *grid, bool release) {
    for (uint16_t y = 0; y < grid->height_in_tiles; y++) {
        fill_row(self, grid, y, 0, grid->width_in_tiles, release);
    }
}

// The row shown at the bottom of the scroll region, in tile rows.
uint16_t bottom_row(const terminalio_terminal_obj_t *self) {
    const displayio_tilegrid_t *g = self->scroll_area;
    return (uint16_t)(((uint32_t)self->vt_scroll_end + g->top_left_y) % g->height_in_tiles);
}

// After the cursor left row old_y: when the row it left is the one shown
// at the bottom, the screen moves up one row and the new row starts empty.
void scroll_if_needed(terminalio_terminal_obj_t *self, uint16_t old_y) {
    displayio_tilegrid_t *g = self->scroll_area;
    uint16_t h = g->height_in_tiles;
    if (self->cursor_y == old_y || (uint16_t)((self->cursor_y + h - 1u) % h) != bottom_row(self)) {
        return;
    }
    if (self->vt_scroll_top == 0 && self->vt_scroll_end == h - 1) {
        common_hal_displayio_tilegrid_set_top_left(g, 0, (uint16_t)((self->cursor_y + h + 1u) % h));
    }
    fill_row(self, g, self->cursor_y, 0, g->width_in_tiles, true);
    self->cursor_x = 0;
}

// Moves a cursor on by one cell, wrapping at the end of a row and of the grid.
void advance(const displayio_tilegrid_t *grid, uint16_t *x, uint16_t *y) {
    (*x)++;
    if (*x >= grid->width_in_tiles) {
        *x = 0;
        *y = (uint16_t)((*y + 1u) % grid->height_in_tiles);
    }
}

// Places character c at the cursor of the scroll area or the status bar.
void set_tile(terminalio_terminal_obj_t *self, bool in_status_bar, uint32_t c, bool release) {
    displayio_tilegrid_t *grid = in_status_bar ? self->status_bar : self->scroll_area;
    uint16_t *x = in_status_bar ? &self->status_x : &self->cursor_x;
    uint16_t *y = in_status_bar ? &self->status_y : &self->cursor_y;
    bool full_width = false;
    uint16_t index = terminalio_font_cache_glyph(self->font, c, &full_width);
    if (index == no_glyph) {
        return;
    }
    // Each move to a new row of the scroll area may scroll before the next
    // cell is written, so a wide glyph wrapped to a new bottom row stays.
    auto step = [&] {
        uint16_t old_y = *y;
        advance(grid, x, y);
        if (!in_status_bar) {
            scroll_if_needed(self, old_y);
        }
    };
    if (full_width && grid->width_in_tiles < 2) {
        terminalio_font_release_glyph(self->font, index);
        terminalio_font_release_glyph(self->font, (uint16_t)(index + 1));
        return; // no room for it anywhere
    }
    if (full_width && *x == grid->width_in_tiles - 1) {
        if (release) {
            release_cell(self, grid, *x, *y);
        }
        fill_row(self, grid, *y, *x, (uint16_t)(*x + 1), false);
        step();
    }
    if (release) {
        release_cell(self, grid, *x, *y);
    }
    store_tile(grid, *x, *y, index);
    step();
    if (full_width) {
        if (release) {
            release_cell(self, grid, *x, *y);
        }
        store_tile(grid, *x, *y, (uint16_t)(index + 1));
        step();
    }
}

// One UTF-8 character from data[*i]; invalid or cut-off sequences give
// U+FFFD, which no font here has.
uint32_t next_char(const uint8_t *data, size_t length, size_t *i) {
    uint32_t c = data[(*i)++];
    if (c < 0x80) {
        return c;
    }
    if (c < 0xc0 || c >= 0xf8) {
        return invalid_char;
    }
    int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
    c &= 0x3fu >> more;
    for (int k = 0; k < more; k++) {
        if (*i >= length || (data[*i] & 0xc0) != 0x80) {
            return invalid_char;
        }
        c = c << 6 | (data[(*i)++] & 0x3f);
    }
    return c;
}

// A decimal number of at most five digits at data[*i]; 0 when there is none.
uint32_t read_number(const uint8_t *data, size_t length, size_t *i) {
    uint32_t n = 0;
    for (int digits = 0; digits < 5 && *i < length && data[*i] >= '0' && data[*i] <= '9'; digits++) {
        n = n * 10 + (data[(*i)++] - '0');
    }
    return n;
}

// The escape sequence after the ESC at data[start - 1]; returns where the
// text continues.
size_t escape_sequence(terminalio_terminal_obj_t *self, const uint8_t *data, size_t length, size_t start) {
    if (start >= length) {
        return start;
    }
    displayio_tilegrid_t *g = self->scroll_area;
    size_t i = start + 1;
    uint32_t n = read_number(data, length, &i);
    if (data[start] == '[') {
        uint32_t n2 = 0;
        if (i < length && data[i] == ';') {
            i++;
            n2 = read_number(data, length, &i);
        }
        if (i >= length) {
            return length; // cut off: consumed and ignored
        }
        switch (data[i]) {
            case 'D':
                self->cursor_x = n >= self->cursor_x ? 0 : (uint16_t)(self->cursor_x - n);
                break;
            case 'H': {
                uint32_t row = n == 0 ? 1 : n;
                uint32_t column = n2 == 0 ? 1 : n2;
                if (row > g->height_in_tiles) {
                    row = g->height_in_tiles;
                }
                if (column > g->width_in_tiles) {
                    column = g->width_in_tiles;
                }
                self->cursor_y = (uint16_t)((row - 1 + g->top_left_y) % g->height_in_tiles);
                self->cursor_x = (uint16_t)(column - 1);
                break;
            }
            case 'J':
                if (n == 2) {
                    common_hal_displayio_tilegrid_set_top_left(g, 0, 0);
                    self->cursor_x = 0;
                    self->cursor_y = 0;
                    fill_grid(self, g, true);
                }
                break;
            case 'K':
                fill_row(self, g, self->cursor_y, self->cursor_x, g->width_in_tiles, true);
                break;
            case '?':
                return start; // only the ESC is taken: the rest shows as text
            default:
                break;
        }
        return i + 1;
    }
    if (data[start] == ']' && i < length && data[i] == ';') {
        self->in_osc_command = true;
        self->osc_command = (uint16_t)n;
        return i + 1;
    }
    return start;
}

} // namespace

bool terminalio_terminal_font_supported(ov_obj_t font) { return terminalio_font_kind(font) != TERMINALIO_FONT_NONE; }

void common_hal_terminalio_terminal_construct(terminalio_terminal_obj_t *self, displayio_tilegrid_t *scroll_area,
                                              ov_obj_t font, displayio_tilegrid_t *status_bar) {
    self->font = font;
    self->scroll_area = scroll_area;
    // A status bar without cells has nowhere to show anything.
    self->status_bar = usable(status_bar) ? status_bar : nullptr;
    self->cursor_x = 0;
    self->cursor_y = 0;
    self->status_x = 0;
    self->status_y = 0;
    self->first_row = 0;
    self->vt_scroll_top = 0;
    self->vt_scroll_end = (uint16_t)(scroll_area->height_in_tiles - 1);
    self->osc_command = 0;
    self->in_osc_command = false;
    fill_grid(self, scroll_area, false);
    if (self->status_bar != nullptr) {
        fill_grid(self, self->status_bar, false);
    }
    // Tile row 0, the cursor's, is shown at the bottom of the screen.
    common_hal_displayio_tilegrid_set_top_left(scroll_area, 0, 1);
}

size_t common_hal_terminalio_terminal_write(terminalio_terminal_obj_t *self, const uint8_t *data, size_t length) {
    displayio_tilegrid_t *g = self->scroll_area;
    if (!usable(g)) {
        return length;
    }
    // The console's grids change size when the console is laid out again;
    // a cursor left outside starts over at the first cell.
    if (self->cursor_x >= g->width_in_tiles || self->cursor_y >= g->height_in_tiles) {
        self->cursor_x = 0;
        self->cursor_y = 0;
    }
    if (self->vt_scroll_end >= g->height_in_tiles) {
        self->vt_scroll_end = (uint16_t)(g->height_in_tiles - 1);
    }
    if (self->status_bar != nullptr && !usable(self->status_bar)) {
        self->status_bar = nullptr;
    }
    if (self->status_bar != nullptr &&
        (self->status_x >= self->status_bar->width_in_tiles || self->status_y >= self->status_bar->height_in_tiles)) {
        self->status_x = 0;
        self->status_y = 0;
    }
    size_t i = 0;
    while (i < length) {
        uint16_t start_y = self->cursor_y;
        uint32_t c = next_char(data, length, &i);
        if (self->in_osc_command) {
            if (c == esc && i < length && data[i] == '\\') {
                i++;
                self->in_osc_command = false;
                self->status_x = 0;
                self->status_y = 0;
            } else if (self->osc_command == 0 && self->status_bar != nullptr) {
                if (self->status_x == 0 && self->status_y == 0) {
                    fill_grid(self, self->status_bar, true);
                }
                set_tile(self, true, c, true);
            }
            continue;
        }
        switch (c) {
            case 0x08:
                if (self->cursor_x > 0) {
                    self->cursor_x--;
                }
                break;
            case 0x09:
                for (int k = 0; k < 4; k++) {
                    set_tile(self, false, ' ', true);
                }
                break;
            case 0x0a:
                self->cursor_y = (uint16_t)((self->cursor_y + 1u) % g->height_in_tiles);
                scroll_if_needed(self, start_y);
                break;
            case 0x0d:
                self->cursor_x = 0;
                break;
            case esc:
                i = escape_sequence(self, data, length, i);
                break;
            default:
                if (c < 0x20) {
                    break; // the other control characters are ignored
                }
                set_tile(self, false, c, true);
                break;
        }
    }
    return length;
}

bool common_hal_terminalio_terminal_ready_to_tx(const terminalio_terminal_obj_t *self) {
    return self->scroll_area != nullptr;
}

uint16_t common_hal_terminalio_terminal_get_cursor_x(const terminalio_terminal_obj_t *self) { return self->cursor_x; }
uint16_t common_hal_terminalio_terminal_get_cursor_y(const terminalio_terminal_obj_t *self) { return self->cursor_y; }

void terminalio_terminal_clear_status_bar(terminalio_terminal_obj_t *self) {
    if (self->status_bar != nullptr) {
        fill_grid(self, self->status_bar, true);
        self->status_x = 0;
        self->status_y = 0;
    }
}
