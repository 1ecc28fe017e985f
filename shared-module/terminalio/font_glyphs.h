// The fonts a terminal draws with, behind one face: a glyph's tile index
// for a character (cached first for on-disk fonts), and its release.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef enum { TERMINALIO_FONT_NONE, TERMINALIO_FONT_BUILTIN, TERMINALIO_FONT_ONDISK } terminalio_font_kind_t;

terminalio_font_kind_t terminalio_font_kind(ov_obj_t font);
// The tile index of c's glyph, 0xFFFF when the font has none; a full-width
// glyph also takes the next index.
uint16_t terminalio_font_cache_glyph(ov_obj_t font, uint32_t c, bool *full_width);
void terminalio_font_release_glyph(ov_obj_t font, uint16_t index);
