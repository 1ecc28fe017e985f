// Helpers of the terminal tests: a character-cell grid over the built-in
// font, and the screen it shows read back as text rows.
#pragma once

#include <string>
#include <vector>

#include "py/gc.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/fontio/BuiltinFont.h"
#include "shared-module/terminalio/Terminal.h"

// A w x h grid of 6x12 cells over the built-in font's bitmap, on the heap.
inline displayio_tilegrid_t *make_text_grid(uint16_t w, uint16_t h) {
    displayio_palette_t *palette = (displayio_palette_t *)m_malloc0(sizeof(displayio_palette_t));
    palette->base.type = &displayio_palette_type;
    common_hal_displayio_palette_construct(palette, 2, false);
    displayio_tilegrid_t *grid = (displayio_tilegrid_t *)m_malloc0(sizeof(displayio_tilegrid_t));
    grid->base.type = &displayio_tilegrid_type;
    const displayio_bitmap_t *b = &supervisor_terminal_font_bitmap;
    common_hal_displayio_tilegrid_construct(grid, OV_OBJ_FROM_PTR(b), b->width / 6, b->width / 6,
                                            OV_OBJ_FROM_PTR(palette), w, h, 6, 12, 0, 0, 0);
    return grid;
}

inline terminalio_terminal_obj_t *make_terminal(displayio_tilegrid_t *scroll, displayio_tilegrid_t *status = nullptr) {
    terminalio_terminal_obj_t *t = (terminalio_terminal_obj_t *)m_malloc0(sizeof(terminalio_terminal_obj_t));
    t->base.type = &terminalio_terminal_type;
    common_hal_terminalio_terminal_construct(t, scroll, OV_OBJ_FROM_PTR(&supervisor_terminal_font), status);
    return t;
}

inline void write(terminalio_terminal_obj_t *t, const std::string &s) {
    common_hal_terminalio_terminal_write(t, (const uint8_t *)s.data(), s.size());
}

// Tile row y of a grid as text (glyph i is character 0x20 + i).
inline std::string tile_row(const displayio_tilegrid_t *g, uint16_t y) {
    std::string row;
    for (uint16_t x = 0; x < g->width_in_tiles; x++) {
        row += (char)(0x20 + common_hal_displayio_tilegrid_get_tile(g, x, y));
    }
    return row;
}

// The screen rows top to bottom: screen row r shows tile row (r + top_left_y) mod height.
inline std::vector<std::string> screen(const displayio_tilegrid_t *g) {
    std::vector<std::string> rows;
    for (uint16_t r = 0; r < g->height_in_tiles; r++) {
        rows.push_back(tile_row(g, (uint16_t)((r + g->top_left_y) % g->height_in_tiles)));
    }
    return rows;
}

// The cursor's screen row.
inline int cursor_screen_row(const terminalio_terminal_obj_t *t) {
    const displayio_tilegrid_t *g = t->scroll_area;
    return (t->cursor_y + g->height_in_tiles - g->top_left_y) % g->height_in_tiles;
}
