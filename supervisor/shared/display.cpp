// The console on the display: the console group's three layers (scroll
// area, logo, status bar) laid out for the display's size, their tile
// storage in the port pool, and the console terminal that every console
// byte reaches. Everything here is static or in the pool, so the console
// works between runs.
#include "supervisor/shared/display.h"

#include <string.h>

#include "py/ovconfig.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/fontio/BuiltinFont.h"
#include "shared-module/lvfontio/OnDiskFont.h"
#include "shared-module/terminalio/Terminal.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_bar.h"

// The console's objects, outside the heap.
extern displayio_palette_t supervisor_terminal_color; // 0 black, 1 white
extern displayio_tilegrid_t supervisor_terminal_scroll_area_text_grid;
extern displayio_tilegrid_t supervisor_terminal_status_bar_text_grid;
extern terminalio_terminal_obj_t supervisor_terminal;

namespace {

// The logo: our own 12x12 drawing, a blue tile with a white T and three
// coloured marks, one palette index per pixel (0 is see-through).
constexpr char logo_art[12][13] = {
    ".1111111111.", //
    "122222222221", //
    "123333333321", //
    "123333333321", //
    "122223322221", //
    "122223322421", //
    "122223324441", //
    "122223322421", //
    "122223322221", //
    "125522332661", //
    "122222222221", //
    ".1111111111.", //
};
constexpr uint16_t logo_size = 12;
constexpr uint16_t logo_stride = (logo_size * 4 + 31) / 32; // words per row

struct LogoWords {
    uint32_t words[logo_size * logo_stride];
};

// 4-bit values packed two to a byte, most significant first; the bytes of
// each word in memory order (little-endian).
constexpr LogoWords pack_logo() {
    LogoWords out = {};
    for (int y = 0; y < logo_size; y++) {
        for (int x = 0; x < logo_size; x++) {
            uint32_t v = logo_art[y][x] == '.' ? 0 : (uint32_t)(logo_art[y][x] - '0');
            int byte = x / 2;
            int shift = (x % 2 == 0 ? 4 : 0) + 8 * (byte % 4);
            out.words[y * logo_stride + byte / 4] |= v << shift;
        }
    }
    return out;
}
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the logo's words hold their bytes little-endian");
constexpr LogoWords logo_words = pack_logo();

constinit displayio_bitmap_t logo_bitmap = {{&displayio_bitmap_type},
                                            logo_size,
                                            logo_size,
                                            const_cast<uint32_t *>(logo_words.words),
                                            logo_stride,
                                            4,
                                            1,
                                            1,
                                            {0, 0, 0, 0, nullptr},
                                            0xf,
                                            true,
                                            false};

// The console's palettes are objects a program can reach (through
// displayio.TAZMEL_TERMINAL) and change; every start of the terminal puts
// their colours back, so no program leaves the console unreadable.
constexpr _displayio_color_t logo_colors_default[7] = {
    {0x000000, nullptr, 0, 0, false, true}, // see-through
    {0x1b2a41, nullptr, 0, 0, false, false}, {0x2e86de, nullptr, 0, 0, false, false},
    {0xffffff, nullptr, 0, 0, false, false}, {0xf9c80e, nullptr, 0, 0, false, false},
    {0x3cb371, nullptr, 0, 0, false, false}, {0xe4572e, nullptr, 0, 0, false, false},
};
constinit _displayio_color_t logo_colors[7] = {};
constinit displayio_palette_t logo_palette = {{&displayio_palette_type}, logo_colors, 7, false, false};

constexpr _displayio_color_t terminal_colors_default[2] = {
    {0x000000, nullptr, 0, 0, false, false},
    {0xffffff, nullptr, 0, 0, false, false},
};
constinit _displayio_color_t terminal_colors[2] = {};

constinit displayio_tilegrid_t logo_grid;

// Tile storage of both text grids: the status bar's row, then the scroll area's.
uint8_t *tile_storage;

// The console's font from the drive, its memory in the port pool.
constinit lvfontio_ondiskfont_t console_font = {};
// Grey levels for a font of more than one bit per pixel, in the port pool.
_displayio_color_t *grey_ramp;

constexpr const char default_font_path[] = "/fonts/terminal.lvfontbin";

void close_console_font() {
    if (console_font.base.type != nullptr) {
        common_hal_lvfontio_ondiskfont_deinit(&console_font);
    }
    memcpy(terminal_colors, terminal_colors_default, sizeof(terminal_colors));
    supervisor_terminal_color.colors = terminal_colors;
    supervisor_terminal_color.color_count = 2;
    supervisor_terminal_color.dither = false;
    supervisor_terminal_color.needs_refresh = true;
    port_free(grey_ramp);
    grey_ramp = nullptr;
}

// Opens the console's font file with a cache of max_glyphs: the one the
// setting names, else the default path; false when neither is a usable font.
bool open_console_font(uint16_t max_glyphs) {
    if (filesystem_tazmel() == nullptr) {
        return false;
    }
    char path[128];
    console_font.base.type = &lvfontio_ondiskfont_type;
    lvfontio_result_t r = LVFONTIO_NOT_FOUND;
    if (settings_get_str("TAZMEL_TERMINAL_FONT", path, sizeof(path)) == SETTINGS_OK) {
        r = lvfontio_ondiskfont_open(&console_font, path, max_glyphs, false);
    }
    if (r == LVFONTIO_NOT_FOUND) {
        r = lvfontio_ondiskfont_open(&console_font, default_font_path, max_glyphs, false);
    }
    return r == LVFONTIO_OK;
}

// A palette of grey levels from black to white for a font with more than
// one bit per pixel; the two colours stay when it cannot be had.
void use_grey_levels(uint32_t bits) {
    if (bits <= 1) {
        return;
    }
    uint32_t n = 1u << bits;
    grey_ramp = (_displayio_color_t *)port_malloc(n * sizeof(_displayio_color_t), false);
    if (grey_ramp == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        uint32_t v = i * 255 / (n - 1);
        grey_ramp[i] = {v << 16 | v << 8 | v, nullptr, 0, 0, false, false};
    }
    supervisor_terminal_color.colors = grey_ramp;
    supervisor_terminal_color.color_count = n;
    supervisor_terminal_color.needs_refresh = true;
}

// Keeps a setting's scale within what a display transform holds; 0 when the
// setting is absent or out of range.
int scale_setting() {
    int value = 0;
    if (settings_get_int("TAZMEL_TERMINAL_SCALE", &value) != SETTINGS_OK || value < 1 ||
        value > (int)DISPLAYIO_MAX_ABSOLUTE_SCALE) {
        return 0;
    }
    return value;
}

void init_text_grid(displayio_tilegrid_t *grid, const displayio_bitmap_t *bitmap, uint16_t cell_w, uint16_t cell_h,
                    int16_t x, int16_t y) {
    grid->base.type = &displayio_tilegrid_type;
    uint16_t per_row = (uint16_t)(bitmap->width / cell_w);
    uint32_t tiles = (uint32_t)per_row * (bitmap->height / cell_h);
    // One tile of one row while the storage is not given yet: kept inline.
    common_hal_displayio_tilegrid_construct(grid, OV_OBJ_FROM_PTR(bitmap), per_row, tiles,
                                            OV_OBJ_FROM_PTR(&supervisor_terminal_color), 1, 1, cell_w, cell_h, x, y, 0);
}

void set_splash_scale(uint16_t scale) {
    // The console group refuses changes from programs, not from here.
    tazmel_splash.readonly = false;
    if (tazmel_splash.in_group) {
        common_hal_displayio_group_set_scale(&tazmel_splash, scale);
    } else {
        tazmel_splash.scale = scale;
    }
    tazmel_splash.readonly = true;
}

} // namespace

constinit displayio_palette_t supervisor_terminal_color = {{&displayio_palette_type}, terminal_colors, 2, false, false};
constinit displayio_tilegrid_t supervisor_terminal_scroll_area_text_grid;
constinit displayio_tilegrid_t supervisor_terminal_status_bar_text_grid;
constinit terminalio_terminal_obj_t supervisor_terminal;

// E-paper displays answer for themselves where the port has them.
#if defined(OV_PORT_LEFT_OUT_epaperdisplay)
uint32_t maybe_refresh_epaperdisplay() { return 0; }
#endif

void supervisor_terminal_layout(uint16_t width_px, uint16_t height_px, uint16_t cell_w, uint16_t cell_h,
                                supervisor_terminal_layout_t *out) {
    if (cell_w == 0) {
        cell_w = 1;
    }
    if (cell_h == 0) {
        cell_h = 1;
    }
    int scale = scale_setting();
    if (scale == 0) {
        scale = width_px / cell_w <= 120 ? 1 : 2;
    }
    uint32_t columns = width_px / (cell_w * (uint32_t)scale);
    uint32_t rows = height_px / (cell_h * (uint32_t)scale);
    out->scale = (uint16_t)scale;
    out->columns = (uint16_t)(columns < 1 ? 1 : columns);
    out->rows = (uint16_t)(rows < 2 ? 2 : rows);
    int32_t w = width_px / scale, h = height_px / scale; // in the group's units
    // A display too narrow for the bar's margin gets a bar of no cells.
    out->status_cells = (uint16_t)(w > 13 ? (w - 13) / cell_w : 0);
    out->status_x = (int16_t)(w - out->status_cells * cell_w);
    out->status_y = (int16_t)(12 - cell_h);
    out->scroll_x = (int16_t)(w - out->columns * cell_w);
    out->scroll_y = (int16_t)(h - (out->rows - 1) * cell_h);
}

void supervisor_start_terminal(uint16_t width_px, uint16_t height_px) {
    if (tile_storage != nullptr) {
        return;
    }
    ov_obj_t font = OV_OBJ_FROM_PTR(&supervisor_terminal_font);
    const displayio_bitmap_t *font_bitmap = supervisor_terminal_font.bitmap;
    uint16_t cell_w = supervisor_terminal_font.width, cell_h = supervisor_terminal_font.height;

    // A font file on the drive: opened first only for its cell size, then
    // with a glyph for every cell. Any failure leaves the built-in font.
    close_console_font();
    supervisor_terminal_layout_t layout;
    bool from_file = open_console_font(1);
    if (from_file) {
        common_hal_lvfontio_ondiskfont_get_dimensions(&console_font, &cell_w, &cell_h);
        common_hal_lvfontio_ondiskfont_deinit(&console_font);
        supervisor_terminal_layout(width_px, height_px, cell_w, cell_h, &layout);
        uint32_t cells = (uint32_t)layout.rows * layout.columns;
        from_file = open_console_font((uint16_t)(cells > 0x7fff ? 0x7fff : cells));
        if (from_file) {
            uint16_t w, h;
            common_hal_lvfontio_ondiskfont_get_dimensions(&console_font, &w, &h);
            from_file = w == cell_w && h == cell_h; // the file did not change in between
        }
        if (from_file) {
            font = OV_OBJ_FROM_PTR(&console_font);
            font_bitmap = console_font.bitmap;
            use_grey_levels(font_bitmap->bits_per_value);
        } else {
            close_console_font();
            cell_w = supervisor_terminal_font.width;
            cell_h = supervisor_terminal_font.height;
        }
    }
    if (!from_file) {
        supervisor_terminal_layout(width_px, height_px, cell_w, cell_h, &layout);
    }
    init_text_grid(&supervisor_terminal_status_bar_text_grid, font_bitmap, cell_w, cell_h, layout.status_x,
                   layout.status_y);
    init_text_grid(&supervisor_terminal_scroll_area_text_grid, font_bitmap, cell_w, cell_h, layout.scroll_x,
                   layout.scroll_y);
    bool two_byte = supervisor_terminal_scroll_area_text_grid.tiles_in_bitmap > 255;
    size_t entries = (size_t)layout.rows * layout.columns;
    tile_storage = (uint8_t *)port_malloc(entries * (two_byte ? 2 : 1), false);
    if (tile_storage == nullptr) {
        return; // the console stays stopped
    }
    displayio_tilegrid_set_tile_storage(&supervisor_terminal_status_bar_text_grid, tile_storage, layout.status_cells, 1);
    displayio_tilegrid_set_tile_storage(&supervisor_terminal_scroll_area_text_grid,
                                        tile_storage + (size_t)layout.columns * (two_byte ? 2 : 1), layout.columns,
                                        (uint16_t)(layout.rows - 1));

    memcpy(logo_colors, logo_colors_default, sizeof(logo_colors));
    logo_palette.dither = false;
    logo_palette.needs_refresh = true;
    logo_grid.base.type = &displayio_tilegrid_type;
    common_hal_displayio_tilegrid_construct(&logo_grid, OV_OBJ_FROM_PTR(&logo_bitmap), 1, 1,
                                            OV_OBJ_FROM_PTR(&logo_palette), 1, 1, logo_size, logo_size, 0, 0, 0);

    ov_obj_list_t *members = tazmel_splash.members;
    members->items[0] = OV_OBJ_FROM_PTR(&supervisor_terminal_scroll_area_text_grid);
    members->items[1] = OV_OBJ_FROM_PTR(&logo_grid);
    members->items[2] = OV_OBJ_FROM_PTR(&supervisor_terminal_status_bar_text_grid);
    members->len = 3;
    set_splash_scale(layout.scale);
    for (size_t i = 0; i < 3; i++) {
        displayio_tilegrid_t *grid = (displayio_tilegrid_t *)OV_OBJ_TO_PTR(members->items[i]);
        grid->in_group = true;
        if (tazmel_splash.in_group) {
            displayio_tilegrid_update_transform(grid, &tazmel_splash.absolute_transform);
        }
    }

    supervisor_terminal.base.type = &terminalio_terminal_type;
    common_hal_terminalio_terminal_construct(&supervisor_terminal, &supervisor_terminal_scroll_area_text_grid, font,
                                             &supervisor_terminal_status_bar_text_grid);
    supervisor_status_bar_redraw_display();
}

void supervisor_stop_terminal() {
    if (tile_storage != nullptr) {
        port_free(tile_storage);
        tile_storage = nullptr;
    }
    displayio_tilegrid_set_tile_storage(&supervisor_terminal_scroll_area_text_grid, nullptr, 0, 0);
    displayio_tilegrid_set_tile_storage(&supervisor_terminal_status_bar_text_grid, nullptr, 0, 0);
    supervisor_terminal.scroll_area = nullptr;
    supervisor_terminal.status_bar = nullptr;
}

bool supervisor_terminal_started() { return tile_storage != nullptr; }

void supervisor_terminal_write(const char *text, uint32_t length) {
    if (tile_storage != nullptr) {
        common_hal_terminalio_terminal_write(&supervisor_terminal, (const uint8_t *)text, length);
    }
}

void supervisor_terminal_clear_status_bar() {
    if (tile_storage != nullptr) {
        terminalio_terminal_clear_status_bar(&supervisor_terminal);
    }
}
