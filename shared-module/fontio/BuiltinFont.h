// Fixed-size bitmap fonts whose glyphs are the tiles of one bitmap, and the
// console's own font (terminalio.FONT).
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"

typedef struct {
    ov_obj_base_t base;
    displayio_bitmap_t *bitmap; // read-only; glyph i in columns i * width to i * width + width - 1
    uint8_t width;              // glyph cell size
    uint8_t height;
    const uint8_t *unicode_characters; // UTF-8: the characters after ASCII, in glyph order
    uint16_t unicode_characters_len;
} fontio_builtinfont_t;

extern const ov_obj_type_t fontio_builtinfont_type;

// The console's font: 6x12 cells, the 95 characters 0x20 to 0x7E. Generated
// at build time from a bitmap font file (tools/gen_terminal_font.py).
extern fontio_builtinfont_t supervisor_terminal_font;
extern displayio_bitmap_t supervisor_terminal_font_bitmap;

// What fontio_builtinfont_get_glyph_index answers for a character without a glyph.
constexpr uint8_t FONTIO_NO_GLYPH = 255;

ov_obj_t common_hal_fontio_builtinfont_get_bitmap(const fontio_builtinfont_t *self);
// (width, height) as a tuple.
ov_obj_t common_hal_fontio_builtinfont_get_bounding_box(const fontio_builtinfont_t *self);
// A fontio.Glyph, or None when the font has no glyph for the code point.
ov_obj_t common_hal_fontio_builtinfont_get_glyph(const fontio_builtinfont_t *self, uint32_t codepoint);
uint8_t fontio_builtinfont_get_glyph_index(const fontio_builtinfont_t *self, uint32_t codepoint);
