// fontio.Glyph: a named tuple (bitmap, tile_index, width, height, dx, dy,
// shift_x, shift_y) describing where a glyph sits in its font's bitmap.
#pragma once

#include "py/obj.h"

extern const ov_obj_type_t fontio_glyph_type;

ov_obj_t fontio_glyph_new(ov_obj_t bitmap, ov_int_t tile_index, ov_int_t width, ov_int_t height, ov_int_t dx,
                          ov_int_t dy, ov_int_t shift_x, ov_int_t shift_y);
